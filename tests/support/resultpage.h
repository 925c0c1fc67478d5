#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A result page of the search site in the markup the result parser reads:
// one link per (title, address), each row padded past the parser's 800-byte
// skip, the table between its start and end markers. GB18030 bytes.
QByteArray makeResultPage(const QList<QPair<QString, QString>> &links);
