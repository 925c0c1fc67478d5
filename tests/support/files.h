#pragma once

#include <QByteArray>
#include <QString>

// Files for tests. readFile() gives the whole file, or "<missing>" when it
// cannot be read, so that a missing file never passes for an empty one;
// writeFile() makes the file's folders, replaces the file and fails the
// current test when it cannot.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
