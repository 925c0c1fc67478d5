#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// The server's workers: one thread per connection being served, so that idle
// keep-alive connections, slow clients and paced streams each hold a thread of
// their own and never keep a search waiting. Threads are started as
// connections come, up to maximum (then connections wait in turn), and end
// after idleSeconds without work, down to minimum. Owned by the server, which
// calls shutdown() once it stops accepting; shutdown() returns when every
// queued connection has been served.
class WorkerPool final : public httplib::TaskQueue
{
public:
    WorkerPool(int minimum, int maximum, int idleSeconds);
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();
    // Takes the threads that ended out of m_threads; call with m_mutex held.
    std::vector<std::thread> takeEnded();

    const int m_minimum;
    const int m_maximum;
    const int m_idleSeconds;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread::id> m_ended;
    int m_idle = 0;
    bool m_stopping = false;
};
