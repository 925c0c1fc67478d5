#pragma once

#include <QWidget>

// "同步歌词": the lyric window, 354 × 364 with a single border; it can be
// maximised. Hidden at start; closing it only hides it. The search box, the
// buttons and the lyric list come with the lyric work.
class LyricWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LyricWindow(QWidget *parent = nullptr);
};
