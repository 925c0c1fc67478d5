/*
 * Joins Qt's font dialog, a colour row and one button box into a single dialog. The embedded part
 * holds the font and m_colour the colour; choice() puts the two together when asked, so it can be
 * read after the dialog has closed. Enter and Escape that reach the font part are turned by the
 * event filter into this dialog's own accept() and reject(). setColour() changes the colour and
 * its display on the button together.
 */
#include "widgets/fontcolourdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

FontColourDialog::FontColourDialog(const FontChoice &initial, QWidget *parent)
    : QDialog(parent), m_colour(initial.colour)
{
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QStringLiteral("字体"));

    // Qt's own font dialog, held as a part of this one: its buttons are ours.
    m_fonts = new QFontDialog(initial.font, this);
    // A native font dialog is a window of its own and could not be placed in the layout, so Qt's
    // widget version is required.
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A QDialog is a window even when it has a parent; this flag makes it a plain child that the
    // layout can hold.
    m_fonts->setWindowFlags(Qt::Widget);
    m_fonts->setSizeGripEnabled(false);
    // Left to itself, the font part would answer Escape by hiding only itself.
    m_fonts->installEventFilter(this);

    auto *colourLabel = new QLabel(QStringLiteral("颜色:"), this);
    m_colourButton = new QPushButton(QStringLiteral("选择颜色..."), this);
    m_colourButton->setObjectName(QStringLiteral("colour"));
    // With auto-default on, Enter on the focused button would open the colour dialog instead of
    // confirming the whole.
    m_colourButton->setAutoDefault(false);
    colourLabel->setBuddy(m_colourButton);
    connect(m_colourButton, &QPushButton::clicked, this, &FontColourDialog::chooseColour);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(colourLabel);
    colourRow->addWidget(m_colourButton);
    colourRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);
    // Comes last because it paints the button made above. An invalid initial colour leaves the
    // button without a swatch.
    setColour(initial.colour);
}

bool FontColourDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fonts && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad carries KeypadModifier, so that one is let in; combinations with
        // Ctrl, Alt or Shift go on to the font part. Returning true below keeps the font part from
        // closing itself on the same key.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Escape) {
                reject();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

FontChoice FontColourDialog::choice() const
{
    return {m_fonts->currentFont(), m_colour};
}

void FontColourDialog::setColour(const QColor &colour)
{
    if (!colour.isValid())
        return;
    m_colour = colour;
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    m_colourButton->setIcon(swatch);
    m_colourButton->setToolTip(colour.name());
    m_colourButton->setAccessibleDescription(colour.name());
}

void FontColourDialog::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(m_colour, this, QStringLiteral("颜色"),
                                                 QColorDialog::DontUseNativeDialog);
    // An invalid colour is a cancelled dialog.
    setColour(chosen);
}
