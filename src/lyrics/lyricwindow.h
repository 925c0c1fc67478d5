#pragma once

#include "widgets/fontcolourdialog.h"

#include <QWidget>

#include <functional>
#include <optional>

class ErrorSink;
class LyricActions;
class MainPanel;
class QLineEdit;
class QListView;
class QPushButton;

// "同步歌词": the lyric window, 354 × 364 with a single border; it can be
// maximised, and the list then grows with it. Along the top the search box,
// "搜索", "下一篇歌词", "字体" and "保存"; below them the lyric list, whose
// line being sung (of a block with time tags) is highlighted and kept in
// view. The list views the actions' line model with uniform item sizes, so
// that a block of many lines or of one huge line takes no layout of its
// text. Going from hidden to shown copies the request text into the search
// box. Hidden at start; closing it only hides it and keeps its contents.
// The list is black, like Tunvale's other lists, whatever the skin; its text
// is lime in the window's font until "字体" chooses another font and colour.
// Failing actions go to the error sink.
class LyricWindow : public QWidget
{
    Q_OBJECT
public:
    // Asks for a font and colour starting from the ones given; nothing when
    // cancelled.
    using FontChooser = std::function<std::optional<FontChoice>(const FontChoice &)>;

    LyricWindow(LyricActions &actions, const MainPanel &panel, ErrorSink &errors,
                QWidget *parent = nullptr);

    // Replaces the font dialog (FontColourDialog by default).
    void setFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }
    // The list's font and text colour now.
    FontChoice listLook() const { return m_listLook; }

    // "搜索", as the button and the Enter key press it.
    void pressSearch();

    QLineEdit *searchBox() const { return m_searchBox; }
    QListView *list() const { return m_list; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *fontButton() const { return m_fontButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    // The highlighted row, -1 when none.
    int highlightedRow() const { return m_highlighted; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLines();
    void highlight(int row);
    void chooseFont();
    void showListLook();

    LyricActions &m_actions;
    const MainPanel &m_panel;
    ErrorSink &m_errors;
    FontChooser m_chooseFont;
    FontChoice m_listLook;
    QLineEdit *m_searchBox = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_fontButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QListView *m_list = nullptr;
    int m_highlighted = -1;
};
