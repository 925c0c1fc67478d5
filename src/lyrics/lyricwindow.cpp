#include "lyrics/lyricwindow.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "lyrics/lyricactions.h"
#include "widgets/qtuserdialogs.h"
#include "widgets/windowutil.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace {

// The list's look the first time: lime-green text in the window's font, on the
// black of Tunvale's other lists.
const QColor ListColour(0x00, 0xff, 0x00);
const QColor ListBackground(0x00, 0x00, 0x00);
const QColor SungBackground(0x00, 0x60, 0x00);
const QColor SungColour(0xff, 0xff, 0xff);

// A style sheet rule giving the lyric list its ground and look's font and colour.
QString listStyleSheet(const FontChoice &look)
{
    const QFont &font = look.font;
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    for (QString &family : families) {
        family.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        family.replace(QLatin1Char('"'), QLatin1String("\\\""));
        family = QLatin1Char('"') + family + QLatin1Char('"');
    }
    const QString size = font.pixelSize() > 0
                             ? QString::number(font.pixelSize()) + QLatin1String("px")
                             : QString::number(font.pointSizeF()) + QLatin1String("pt");
    QStringList decorations;
    if (font.underline())
        decorations << QStringLiteral("underline");
    if (font.strikeOut())
        decorations << QStringLiteral("line-through");
    if (decorations.isEmpty())
        decorations << QStringLiteral("none");
    return QStringLiteral("QListView#lstlyric { background: %1; color: %2; font-family: %3;"
                          " font-size: %4; font-weight: %5; font-style: %6;"
                          " text-decoration: %7; }")
        .arg(ListBackground.name(), look.colour.name(), families.join(QLatin1String(", ")), size,
             QString::number(int(font.weight())),
             font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"),
             decorations.join(u' '));
}

// Draws the row being sung in the sung colours, as a background and text
// colour of the row itself would.
class SungLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(LyricLinesModel::SungRole).toBool())
            return;
        option->backgroundBrush = SungBackground;
        option->palette.setColor(QPalette::Text, SungColour);
    }
};

} // namespace

LyricWindow::LyricWindow(LyricActions &actions, const MainPanel &panel, ErrorSink &errors,
                         QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_actions(actions), m_panel(panel), m_errors(errors)
{
    setObjectName(QStringLiteral("Tfrmlyric"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("同步歌词"));
    setFont(WindowUtil::uiFont(12));
    resize(354, 364);
    setMinimumSize(354, 364);

    m_searchBox = new QLineEdit(this);
    m_searchBox->setObjectName(QStringLiteral("edtlyric"));
    m_searchBox->setAccessibleName(QStringLiteral("歌词搜索"));
    m_searchBox->setGeometry(8, 8, 96, 24);
    auto button = [this](const char *name, const QString &caption, int x, int width) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 8, width, 24);
        b->setAutoDefault(false);
        return b;
    };
    m_searchButton = button("BitBtn1", QStringLiteral("搜索"), 108, 48);
    m_nextButton = button("BitBtn2", QStringLiteral("下一篇歌词"), 160, 80);
    m_fontButton = button("BitBtn4", QStringLiteral("字体"), 244, 48);
    m_saveButton = button("BitBtn3", QStringLiteral("保存"), 296, 50);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("lstlyric"));
    m_list->setAccessibleName(QStringLiteral("歌词"));
    m_list->setGeometry(8, 40, 337, 313);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new SungLineDelegate(m_list));
    m_list->setModel(&m_actions.listModel());
    m_listLook = {WindowUtil::uiFont(12), ListColour};
    showListLook();

    m_chooseFont = [this](const FontChoice &initial) {
        return QtUserDialogs(this).chooseFontAndColour(initial);
    };

    connect(m_searchBox, &QLineEdit::returnPressed, this, &LyricWindow::pressSearch);
    connect(m_searchButton, &QPushButton::clicked, this, &LyricWindow::pressSearch);
    connect(m_nextButton, &QPushButton::clicked, this,
            [this] { m_errors.run([this] { m_actions.nextLyric(); }); });
    connect(m_fontButton, &QPushButton::clicked, this, &LyricWindow::chooseFont);
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { m_errors.run([this] { m_actions.save(); }); });
    connect(&m_actions, &LyricActions::linesChanged, this, &LyricWindow::showLines);
    connect(&m_actions, &LyricActions::currentLineChanged, this, &LyricWindow::highlight);
    showLines();
}

void LyricWindow::pressSearch()
{
    m_errors.run([this] { m_actions.search(m_searchBox->text()); });
}

void LyricWindow::showEvent(QShowEvent *event)
{
    // Only the change from hidden to shown, not the restore of a minimised window.
    if (!event->spontaneous())
        m_searchBox->setText(m_panel.requestText());
    QWidget::showEvent(event);
}

void LyricWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list keeps the margins it has at the first size (17 and 51 pixels of
    // the inner size), whatever frame the window manager draws around it.
    const QSize size = event->size();
    m_list->resize(std::max(0, size.width() - 17), std::max(0, size.height() - 51));
}

void LyricWindow::showLines()
{
    // The model has been reset with the lines: only the highlight is left.
    m_highlighted = -1;
    highlight(m_actions.currentLine());
}

void LyricWindow::highlight(int row)
{
    // The model draws the sung row; the view follows it with its selection.
    const QAbstractItemModel *model = m_list->model();
    m_highlighted = row >= 0 && row < model->rowCount() ? row : -1;
    if (m_highlighted < 0) {
        m_list->clearSelection();
        return;
    }
    const QModelIndex index = model->index(m_highlighted, 0);
    // The current row is also the list's selection, so that screen readers
    // say which line is being sung.
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void LyricWindow::chooseFont()
{
    // The font and colour chosen last time, or the list's first look.
    const std::optional<FontChoice> chosen = m_chooseFont(m_listLook);
    if (!chosen)
        return;
    m_listLook = *chosen;
    if (!m_listLook.colour.isValid())
        m_listLook.colour = ListColour;
    showListLook();
}

void LyricWindow::showListLook()
{
    // The list's own style sheet, because a skin's rules for every widget's
    // font and colour would otherwise replace the user's choice.
    m_list->setStyleSheet(listStyleSheet(m_listLook));
    m_list->setFont(m_listLook.font);
}
