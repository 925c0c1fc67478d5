#pragma once

#include <QByteArray>
#include <QString>

// Files for tests. readFile() gives the whole file, or an empty array when it
// cannot be read (check with QFile::exists() where the difference matters);
// writeFile() makes the file's folders, replaces the file and fails the
// current test when it cannot.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
