#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The files Tunvale keeps in its program folder (settings, request history,
// playlist, play history) are read at start and written back later. One that
// is there but cannot be read (no permission, a folder in its place, too
// large to be Tunvale's, memory running out on it) would be replaced by the
// empty defaults Tunvale started with, and the user's data in it lost unseen. Such a file is refused:
// the start says so once, and every later save of it fails with a message,
// leaving the file as it is. Runs on the user-interface thread.
class KeptFileGuard
{
public:
    // Checks each file before it is read; a missing file is fine (a first
    // start). Returns the start-up message for the files refused, empty when
    // none was.
    QString check(const QStringList &paths);
    // Refuses path from now on, for a reason found while reading it (the
    // reader has said why).
    void refuse(const QString &path) { m_refused.insert(path); }
    bool isRefused(const QString &path) const { return m_refused.contains(path); }
    // Throws std::runtime_error naming the file when path is refused: called
    // first by every save of a kept file.
    void checkSave(const QString &path) const;

    // The start-up message for refused files, one line() each.
    static QString message(const QStringList &lines);
    // "path（reason）".
    static QString line(const QString &path, const QString &reason);

private:
    QSet<QString> m_refused;
};
