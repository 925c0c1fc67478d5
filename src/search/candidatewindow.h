#pragma once

#include <QWidget>

#include <functional>

class CandidateList;
class QLineEdit;
class QPushButton;
class QTableView;

// "歌曲地址(双击播放)": the candidate list in a grid, the address of the row
// last clicked for copying, and the import of all titles into the playlist.
// Closing only hides the window.
class CandidateWindow : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(int row)> play;      // double-click on a row
        std::function<void()> importTitles;     // the import button
    };

    explicit CandidateWindow(CandidateList &candidates, QWidget *parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Shows the window at the centre of the given window.
    void showCentredOn(const QWidget *window);

    QTableView *grid() const { return m_grid; }
    QLineEdit *addressEdit() const { return m_address; }
    QPushButton *importButton() const { return m_import; }

private:
    void followCurrentRow(int row);

    CandidateList &m_candidates;
    Actions m_actions;
    QTableView *m_grid;
    QLineEdit *m_address;
    QPushButton *m_import;
};
