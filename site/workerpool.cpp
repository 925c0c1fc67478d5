/*
 * Runs queued jobs on threads that grow with demand and retire when idle. enqueue() adds a job,
 * starts a thread if needed and joins those that retired earlier; work() is the loop of each
 * thread. m_mutex guards the shared state, while jobs and joins run outside it.
 */
#include "workerpool.h"

#include <chrono>

WorkerPool::WorkerPool(int minimum, int maximum, int idleSeconds)
    : m_minimum(minimum), m_maximum(maximum), m_idleSeconds(idleSeconds)
{
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ended = takeEnded();
        m_jobs.push_back(std::move(job));
        // A notified worker counts as idle until it has the mutex again, so the queue length is
        // compared: two quick jobs with one idle worker give 2 > 1 and a new thread.
        if (int(m_jobs.size()) > m_idle && int(m_threads.size()) < m_maximum) {
            std::thread thread([this] { work(); });
            const std::thread::id id = thread.get_id();
            m_threads.emplace(id, std::move(thread));
        }
    }
    m_wake.notify_one();
    for (std::thread &t : ended)
        t.join();
}

void WorkerPool::shutdown()
{
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Joining needs the mutex free, as workers take it to finish. The swap also leaves nothing
        // to join for a second call, such as the destructor's.
        threads.swap(m_threads);
        m_ended.clear();
    }
    m_wake.notify_all();
    for (auto &entry : threads)
        entry.second.join();
}

std::vector<std::thread> WorkerPool::takeEnded()
{
    std::vector<std::thread> ended;
    for (const std::thread::id &id : m_ended) {
        const auto it = m_threads.find(id);
        if (it != m_threads.end()) {
            ended.push_back(std::move(it->second));
            m_threads.erase(it);
        }
    }
    m_ended.clear();
    return ended;
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_wake.wait_for(lock, std::chrono::seconds(m_idleSeconds), [this] {
            return m_stopping || !m_jobs.empty();
        });
        --m_idle;
        if (m_jobs.empty()) {
            // Stopping, or idle too long while more than the minimum run.
            if (m_stopping || (!woken && int(m_threads.size()) > m_minimum)) {
                // A thread cannot join itself, so it leaves its id for the next enqueue(); when
                // stopping, shutdown() joins it.
                if (!m_stopping)
                    m_ended.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}
