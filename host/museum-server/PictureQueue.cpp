/*
 * Lets callers run a job on their own thread while bounding how many run and how many wait. One
 * mutex guards both counters, and the job itself runs outside it. Run takes a place or waits for
 * one, and a local destructor gives it back.
 */
#include "host/museum-server/PictureQueue.h"

#include <algorithm>
#include <thread>

namespace museum {

PictureQueue::PictureQueue(std::size_t runningIn, std::size_t waitingIn, std::chrono::milliseconds maxWaitIn)
    : maxRunning(std::max<std::size_t>(1, runningIn)), maxWaiting(waitingIn), maxWait(maxWaitIn) {}

std::size_t PictureQueue::DefaultRunning() {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(cores / 2, 1, 4);
}

PictureQueue::Outcome PictureQueue::Run(const std::function<void()>& job) {
    {
        std::unique_lock lock(mutex);
        if (running >= maxRunning) {
            if (waiting >= maxWaiting) return Outcome::Busy;
            ++waiting;
            const bool placed =
                placeFree.wait_for(lock, maxWait, [this] { return running < maxRunning; });
            // wait_for holds the lock again here, so the waiting place is freed on success and on
            // timeout alike.
            --waiting;
            if (!placed) return Outcome::TimedOut;
        }
        ++running;
    }
    // The destructor frees the place even when the job throws.
    struct Release {
        PictureQueue& queue;
        ~Release() {
            {
                std::lock_guard lock(queue.mutex);
                --queue.running;
            }
            queue.placeFree.notify_one();
        }
    } release{*this};
    job();
    return Outcome::Done;
}

std::size_t PictureQueue::Running() const {
    std::lock_guard lock(mutex);
    return running;
}

std::size_t PictureQueue::Waiting() const {
    std::lock_guard lock(mutex);
    return waiting;
}

}  // namespace museum
