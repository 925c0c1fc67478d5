#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The saves of the closing sequence, run in the order they were added. Each
// step runs even when an earlier one failed, so that one file that cannot be
// written costs no other; the failures come back together, for one message box
// shown before the program ends.
class ClosingSaves
{
public:
    using Step = std::function<void()>;

    // name says what the step saves ("点歌栏历史记录"); it heads the step's
    // failure message.
    void add(const QString &name, Step step);

    // Runs every step once, in order. A step fails by throwing; the result holds
    // one line per failed step, "name：reason", in step order, and is empty when
    // all succeeded.
    QStringList run() const;

    // The lines of run() as the text of one message box; empty for no failures.
    static QString message(const QStringList &failures);

private:
    struct Named
    {
        QString name;
        Step step;
    };
    QList<Named> m_steps;
};
