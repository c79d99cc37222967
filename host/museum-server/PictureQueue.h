#pragma once
// The bounded queue of picture scalings: at most `running` at once, at most `waiting` more waiting
// for a free place, and none waiting longer than `maxWait`. A scaling takes a core and tens of MB
// for a moment; without this bound a burst of requests for large sizes would take the whole
// machine. The job runs on the caller's thread once it has its place.
//
//   PictureQueue queue(PictureQueue::DefaultRunning(), 16, std::chrono::seconds(10));
//   if (queue.Run([&] { scaled = PictureScaler::Scale(...); }) != PictureQueue::Outcome::Done) ... 503

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace museum {

class PictureQueue {
public:
    enum class Outcome {
        Done,      // the job ran
        Busy,      // every place and every waiting place was taken: the job did not run
        TimedOut,  // no place came free within maxWait: the job did not run
    };

    PictureQueue(std::size_t running, std::size_t waiting, std::chrono::milliseconds maxWait);
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // Half the cores, at least 1 and at most 4: scaling never takes the cores the other routes need.
    static std::size_t DefaultRunning();

    Outcome Run(const std::function<void()>& job);

    std::size_t Running() const;
    std::size_t Waiting() const;
    std::chrono::milliseconds MaxWait() const { return maxWait; }

private:
    const std::size_t maxRunning;
    const std::size_t maxWaiting;
    const std::chrono::milliseconds maxWait;
    mutable std::mutex mutex;
    std::condition_variable placeFree;
    std::size_t running = 0;
    std::size_t waiting = 0;
};

}  // namespace museum
