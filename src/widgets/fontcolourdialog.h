#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QFontDialog;
class QPushButton;

// A font and the colour its text is drawn in.
struct FontChoice
{
    QFont font;
    QColor colour;
};

// "字体": Qt's font dialog (face, style, size, effects) with a colour beside
// it, confirmed or cancelled as one: Enter and Escape anywhere in it confirm
// and cancel the whole dialog. The colour button shows the colour and opens
// the colour dialog from it.
class FontColourDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FontColourDialog(const FontChoice &initial, QWidget *parent = nullptr);

    // What the dialog shows now.
    FontChoice choice() const;
    void setColour(const QColor &colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseColour();

    QFontDialog *m_fonts = nullptr;
    QPushButton *m_colourButton = nullptr;
    QColor m_colour;
};
