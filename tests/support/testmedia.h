#pragma once

#include <QString>

// Writes a sine tone of the given length into dir/fileName with ffmpeg and
// returns the file's path. The extension chooses the format: ".mp3" (MP3,
// 64 kbit/s) or ".wma" (WMA version 2, 64 kbit/s), both mono at 44.1 kHz. On a
// failure (no ffmpeg, another extension, ffmpeg failed) the test is marked as
// failed with ffmpeg's message and the result is empty, so a caller writes
// ASSERT_FALSE(path.isEmpty()).
QString makeTestTone(const QString &dir, const QString &fileName, double seconds,
                     int frequencyHz = 440);
