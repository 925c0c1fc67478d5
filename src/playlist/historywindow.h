#pragma once

#include <QWidget>

class ErrorSink;
class HistoryActions;
class HistoryModel;
class TextGridView;

// "历史记录（双击歌曲可播放）": the play history, newest first, with the import
// and clear buttons above it. A double-click plays the entry. A failing
// command goes to the error sink. Closing it only hides it.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    HistoryWindow(HistoryModel &history, HistoryActions &actions, ErrorSink &errors,
                  QWidget *parent = nullptr);

    TextGridView *gridView() const { return m_grid; }

private:
    HistoryActions &m_actions;
    ErrorSink &m_errors;
    TextGridView *m_grid = nullptr;
};
