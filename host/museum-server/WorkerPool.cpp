/*
 * Runs posted tasks on a fixed set of threads that share one deque, guarded by a mutex and a
 * condition variable. TryPost adds at the back, Work takes from the front, and Stop sets the flag
 * that ends both.
 */
#include "host/museum-server/WorkerPool.h"

namespace museum {

WorkerPool::WorkerPool(int threadCount, std::size_t queueLimitIn) : queueLimit(queueLimitIn) {
    threads.reserve(static_cast<std::size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i) threads.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::TryPost(std::function<void()> task) {
    {
        std::lock_guard lock(mutex);
        if (stopping || queue.size() >= queueLimit) return false;
        queue.push_back(std::move(task));
    }
    wake.notify_one();
    return true;
}

void WorkerPool::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex);
        stopping = true;
        dropped.swap(queue);
    }
    wake.notify_all();
    for (auto& thread : threads) {
        // After a first Stop no thread is joinable, so the destructor's call does nothing more.
        if (thread.joinable()) thread.join();
    }
    // The dropped tasks are destroyed here, outside the lock: they may hold connections.
}

void WorkerPool::Work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Runs without the lock, so other workers can take tasks and a task may itself call
        // TryPost.
        task();
    }
}

}  // namespace museum
