#pragma once

#include "library.h"

#include <QString>
#include <QStringList>

// charts.txt, the library's own file of charts and singer categories.
//
// A line "[NAME]" starts a section; NAME is a chart ("topsongs", "huaijiu",
// "minge", "xiaoyuan", "yaogun", "yingshi", or the Chinese captions
// "最新流行", "怀旧经典", "民歌时尚", "校园民谣", "摇滚前线", "影视金曲") or a
// singer category ("cmale", "cfemale", "cband", "jkmale", "jkfemale",
// "jkband", "west", or "华人男歌手", "华人女歌手", "华人乐队组合", "日韩男歌手",
// "日韩女歌手", "日韩音乐组合", "欧美音乐"). In a chart section each line is an
// entry "TITLE" or "TITLE | SINGER" (split at the last "|"; a missing singer is
// taken from the library's song of that title). In a singer category each
// line names a singer. Blank lines and lines starting with "#" are skipped.
// The file may be UTF-8 or GBK (GB18030).
namespace ChartsFileFormat {

// Reads the decoded text of charts.txt. Lines of unknown sections and lines
// before any section are ignored and reported in warnings (may be null).
ChartsFile parse(const QString &text, QStringList *warnings = nullptr);

} // namespace ChartsFileFormat
