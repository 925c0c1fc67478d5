#pragma once

#include <QString>
#include <QtGlobal>

// How a transfer's progress reads on a caption or in the playlist's status
// column. Pure.
namespace TransferProgress {

// received × 100 ÷ total, rounded down, exact for every pair of 64-bit byte
// counts (no intermediate product overflows). total must be above 0.
qint64 wholePercent(qint64 received, qint64 total);

// "N%" of an announced total.
QString percentText(qint64 received, qint64 total);

// The most kilobytes shown as "NK"; past it the caption counts megabytes, so
// that it stays within the download button's width.
constexpr qint64 MaximumKilobytesShown = 9999;

// For a transfer whose server announced no length: "NK", the whole kilobytes
// (1024 bytes) received, up to MaximumKilobytesShown, then "NM", the whole
// megabytes (1024 × 1024 bytes).
QString kilobytesText(qint64 received);

} // namespace TransferProgress
