#pragma once

#include <QWidget>

class CandidateList;
class QLineEdit;
class QPushButton;
class TextGridView;

// "歌曲地址(双击播放)": the candidate list in a grid whose row 0 is a fixed
// header (title, address and what happened to each candidate), the address of
// the row last clicked for copying, and the import of all titles into the
// playlist. The highlight follows the current candidate.
// Closing only hides the window.
class CandidateWindow : public QWidget
{
    Q_OBJECT
public:
    // Client width in pixels: the four columns and the scroll bar.
    static constexpr int Width = 650;

    explicit CandidateWindow(CandidateList &candidates, QWidget *parent = nullptr);

    // Shows the window at the centre of the given window.
    void showCentredOn(const QWidget *window);

    TextGridView *grid() const { return m_grid; }
    QLineEdit *addressEdit() const { return m_address; }
    QPushButton *importButton() const { return m_import; }

signals:
    // A double-click on row: play that candidate.
    void playWanted(int row);
    // The import button.
    void importWanted();

private:
    CandidateList &m_candidates;
    TextGridView *m_grid;
    QLineEdit *m_address;
    QPushButton *m_import;
};
