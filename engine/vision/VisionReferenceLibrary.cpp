/*
 * Prepares reference pictures on a thread of its own and adds them to the target list from a frame
 * hook. Scheduling puts a job both in `jobs`, which keeps the order, and in the worker's `queue`;
 * Loop prepares it and moves it to `finished`, and Poll publishes it. The mutex guards queue,
 * finished and stopping, while the worker does not touch targets or jobs.
 */
#include "engine/vision/VisionReferenceLibrary.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace eng {

VisionReferenceLibrary::VisionReferenceLibrary(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { Poll(); });
    engine.AddFrameWaiter(this);
}

VisionReferenceLibrary::~VisionReferenceLibrary() {
    engine.RemoveFrameWaiter(this);
    engine.RemoveFrameHook(hook);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that the worker cannot miss the wake-up between its check and its
        // wait. A picture being prepared is finished first; queued ones are dropped.
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

std::vector<ReferenceImage> VisionReferenceLibrary::Images() const {
    std::vector<ReferenceImage> out;
    out.reserve(targets.size());
    for (const auto& t : targets) out.push_back({t.name, t.pixelWidth, t.pixelHeight, t.widthMetres});
    return out;
}

AddReferenceImageJob VisionReferenceLibrary::ScheduleAddImageWithValidationJob(std::shared_ptr<const Image> texture,
                                                                               std::string name,
                                                                               std::optional<float> widthMetres) {
    auto job = std::make_shared<Job>();
    job->id = ++nextId;
    job->state = std::make_shared<AddImageJobState>();
    job->texture = std::move(texture);
    job->name = std::move(name);
    job->widthMetres = widthMetres;
    job->frame = engine.GetTime().frameCount;
    // Only spares the worker needless features: two pending jobs of one name both pass here, and
    // Poll catches the second.
    job->duplicate = std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.name == job->name; });
    jobs.push_back(job);
    if (!thread.joinable()) thread = std::thread([this] { Loop(); });
    {
        std::lock_guard lock(mutex);
        queue.push_back(job);
    }
    wake.notify_one();
    return AddReferenceImageJob(job->state);
}

void VisionReferenceLibrary::Loop() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        auto job = std::move(queue.front());
        queue.pop_front();
        // Preparing runs unlocked, so scheduling and Poll do not wait for it.
        lock.unlock();
        if (!job->duplicate) {
            try {
                if (!job->texture)
                    job->error = "no picture";
                else
                    job->prepared = PlanarTargetDetector::Prepare(*job->texture, job->name, job->widthMetres, job->error);
            } catch (const std::exception& e) {
                // An exception leaving the thread function would end the program, so it becomes
                // the job's error.
                job->error = e.what();
            }
        }
        job->texture.reset();  // the worker is done with the picture
        lock.lock();
        // From here on the worker no longer touches the job; the mutex hands its results to Poll.
        finished.push_back(std::move(job));
        ran.notify_all();
    }
}

void VisionReferenceLibrary::WaitForWork(double maxSeconds) {
    const bool running = std::any_of(jobs.begin(), jobs.end(), [](const auto& j) { return !j->done; });
    if (!running) return;
    std::unique_lock lock(mutex);
    ran.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] { return !finished.empty(); });
}

void VisionReferenceLibrary::Poll() {
    {
        std::lock_guard lock(mutex);
        for (auto& job : finished) job->done = true;
        finished.clear();
    }
    // In the order scheduled; a job finished within the frame it was scheduled in waits a frame.
    const std::uint64_t frame = engine.GetTime().frameCount;
    // Stops at the first job not ready, so one slow picture holds back finished ones scheduled
    // after it.
    while (!jobs.empty() && jobs.front()->done && jobs.front()->frame < frame) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        auto& state = *job->state;
        if (std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return t.name == job->name; })) {
            state.status = AddImageJobStatus::ErrorDuplicateImage;
            state.detail = "the library has a picture named \"" + job->name + "\" already";
        } else if (job->prepared.features) {
            targets.push_back(std::move(job->prepared));
            // Changes the tracker's library key, so its next detection builds a new detector.
            ++version;
            state.status = AddImageJobStatus::Success;
        } else {
            state.status = AddImageJobStatus::ErrorInvalidImage;
            state.detail = job->error;
        }
    }
}

}  // namespace eng
