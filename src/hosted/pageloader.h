#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A hidden page loader: loads one web page at a time and hands over the markup
// of its body element. Signals arrive on the user-interface thread.
//
// A navigation is in progress from navigate() until its documentComplete()
// has been emitted. It then ends in exactly one way: it completes once (the
// page arrived, or the load failed), or stop() or a newer navigate() ends it
// and it never completes, so a stopped search never parses half a page.
class PageLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PageLoader() override = default;

    // Starts loading and returns at once, never completing inside the call. A
    // navigation in progress is replaced and never completes.
    virtual void navigate(const QString &address) = 0;
    // Ends the navigation in progress: its load is dropped and it never
    // completes; busy() is false on return. Harmless when none is in progress.
    virtual void stop() = 0;
    // True while a load runs; already false when documentComplete() is emitted.
    virtual bool busy() const = 0;
    // The body element of the last completed page, own tags included, as
    // GB18030 bytes: byte for byte as the page wrote it, except that tag names
    // are upper-cased and attribute names lower-cased. Empty when the page had
    // no body; after a failed load, the body of whatever had arrived.
    virtual QByteArray bodyMarkup() const = 0;
    // The address of the last page loaded (after redirects).
    virtual QString address() const = 0;

signals:
    // Once per navigation that was neither stopped nor replaced: after the page,
    // and after a failed load too, with whatever body arrived (often none).
    // bodyMarkup() and address() change only here. (A loader that loads frames
    // may also complete for a frame while busy() is still true.)
    void documentComplete();
    void progressChange(int progress, int progressMax);
};
