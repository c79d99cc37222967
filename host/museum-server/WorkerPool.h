#pragma once
// A fixed set of threads that run the server's blocking work (database, pictures, files) off the
// I/O threads, with a bounded queue: when it is full a task is refused at once, so a burst waits
// in the queue or is told to come back, never piles up without end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace museum {

class WorkerPool {
public:
    WorkerPool(int threads, std::size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`; false (and `task` dropped) when the queue holds queueLimit tasks or the pool
    // is stopping.
    bool TryPost(std::function<void()> task);
    // Lets the running tasks finish, drops the queued ones and joins the threads. Idempotent.
    void Stop();

    std::size_t Threads() const { return threads.size(); }

private:
    void Work();

    std::size_t queueLimit;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace museum
