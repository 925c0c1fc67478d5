/*
 * Hands blocking work to a pool thread and waits for it in a nested event loop, bringing its
 * exception back to the caller.
 */
#include "playlist/whiledrawing.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>

namespace WhileDrawing {

void run(std::function<void()> work)
{
    auto failure = std::make_shared<std::exception_ptr>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, failure, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
        // Finishing comes after the failure is stored, so the caller reads it only once it is
        // written.
        promise->finish();
    });
    // The finished signal arrives through this thread's event loop, so work that ends between this
    // check and exec() still quits the loop.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program is told to quit: work still ends first.
    watcher.waitForFinished();
    if (*failure)
        std::rethrow_exception(*failure);
}

} // namespace WhileDrawing
