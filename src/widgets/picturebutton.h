#pragma once

#include <QColor>
#include <QIcon>
#include <QStyle>
#include <QToolButton>

// A tool button showing one of the style's standard pictures as a glyph in the
// button's caption colour (its palette's ButtonText), so that a skin giving
// the buttons light captions on a dark face gives them light pictures too. The
// glyph is drawn anew whenever the palette or the style changes.
class PictureButton final : public QToolButton
{
    Q_OBJECT
public:
    explicit PictureButton(QStyle::StandardPixmap picture, QWidget *parent = nullptr);

    // The colour the glyph was last drawn in.
    QColor glyphColour() const { return m_glyphColour; }

    // The style's own drawing of picture, as Qt ships it, for the media and
    // folder pictures; a null icon for others. Unlike QStyle::standardIcon()
    // it asks no icon theme: a theme lookup costs thousands of file checks,
    // which a start cannot afford for six buttons.
    static QIcon builtInIcon(QStyle::StandardPixmap picture);

protected:
    void changeEvent(QEvent *event) override;

private:
    void drawGlyph();

    QStyle::StandardPixmap m_picture;
    QColor m_glyphColour;
};
