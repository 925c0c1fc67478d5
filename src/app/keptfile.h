#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One file Tunvale keeps between runs (tvl.ini, Song_history.txt,
// list_history.txt, HistoryList.txt, the list an import replaced): where it
// lies, what its closing save is called, how it is read at start and written
// later, and the guard on it.
//
// The guard: a file that is there but cannot be read (no permission, a folder
// or a device in its place, too large to be Tunvale's, memory running out on
// it) would be replaced by the empty defaults Tunvale started with, and the
// user's data in it lost unseen. Such a file is refused: the start says so
// once, and every later save of it fails with a message, leaving the file as
// it is. Runs on the user-interface thread.
class KeptFile
{
public:
    // Reads the file at path into memory; a missing file is a first start and
    // reads as the defaults. Returns the start-up message when the file is there
    // but was not read (a refusal), else an empty text. Never throws.
    using Load = std::function<QString(const QString &path)>;
    // Writes the file at path; throws a std::runtime_error whose what() names
    // the file and the reason.
    using Save = std::function<void(const QString &path)>;

    // name heads the closing message's line for this file ("点歌列表").
    KeptFile(QString path, QString name, Load load, Save save);

    QString path() const { return m_path; }
    QString name() const { return m_name; }

    // Before anything is read: puts back the old bytes of a save in place
    // that was cut short (SaveFile::recover), then checks that the file, when
    // there, can be opened. Returns the line for the start-up message (line()) when it
    // cannot; the file is then refused.
    QString check();
    // Reads the file; one that check() refused reads as a missing one (every
    // reader opens the file itself and takes nothing it cannot open). Returns
    // the start-up message for a file refused while reading, else an empty text.
    QString load();
    bool isRefused() const { return m_refused; }
    // Writes the file; a refused file is never written: throws
    // std::runtime_error naming it instead.
    void save() const;

    // The start-up message for files refused by check(), one line() each;
    // empty for none.
    static QString message(const QStringList &lines);
    // "path（reason）".
    static QString line(const QString &path, const QString &reason);

private:
    QString m_path;
    QString m_name;
    Load m_load;
    Save m_save;
    bool m_refused = false;
};
