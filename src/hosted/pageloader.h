#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A hidden page loader: loads one web page at a time and hands over the markup
// of its body element. Signals arrive on the user-interface thread.
class PageLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PageLoader() override = default;

    // Starts loading and returns at once; replaces a load in progress (which
    // then completes no more).
    virtual void navigate(const QString &address) = 0;
    // Ends a load in progress; harmless when nothing loads. A stopped load
    // still completes once, with whatever body had arrived.
    virtual void stop() = 0;
    // True while a load runs.
    virtual bool busy() const = 0;
    // The body element of the last completed page, own tags included, as
    // GB18030 bytes: byte for byte as the page wrote it, except that tag names
    // are upper-cased and attribute names lower-cased. Empty when the page had
    // no body or the load failed.
    virtual QByteArray bodyMarkup() const = 0;
    // The address of the last page loaded (after redirects).
    virtual QString address() const = 0;

signals:
    // Once per navigation, also after a failed or stopped load.
    void documentComplete();
    void progressChange(int progress, int progressMax);
};
