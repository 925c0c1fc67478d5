#pragma once

#include <QByteArray>
#include <QList>

// A result page seen the way Tunvale's result scanner sees it: lower-cased,
// cut to the text between the first "歌曲名" and the first "<br clear=all>",
// then searched for ".mp3" or ".wma", skipping 800 bytes after each one found.
struct ResultShape
{
    bool hasMarkers = false;
    QList<QByteArray> addresses; // per extension found: "http..." up to its last letter
    // Least distance between the "." of two consecutive "/media/ID." links of
    // the cut text; -1 when there are fewer than two.
    qsizetype smallestGap = -1;
};

// page: GB18030 bytes of a whole page.
ResultShape resultShape(const QByteArray &page);
