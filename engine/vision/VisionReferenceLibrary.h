#pragma once
// The vision tracker's run-time reference library: pictures added by jobs whose features are
// computed on a thread of the library's own, one job after another in the order scheduled. A job's
// status becomes final on the main thread, in the providers phase of a frame after the one it was
// scheduled in (a duplicate name is decided there, in that order, so the first of two jobs with
// one name wins). While jobs are pending the library is a FrameWaiter, so a fixed-step host waits
// for them.
//
// The picture handed to a job must not change while the job runs (it is read on the worker, not
// copied). The library lives no longer than its engine.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/ReferenceImageLibrary.h"

namespace eng {

class VisionReferenceLibrary final : public RuntimeReferenceImageLibrary, public FrameWaiter {
public:
    explicit VisionReferenceLibrary(Engine& engine);
    ~VisionReferenceLibrary() override;
    VisionReferenceLibrary(const VisionReferenceLibrary&) = delete;
    VisionReferenceLibrary& operator=(const VisionReferenceLibrary&) = delete;

    bool IsMutable() const override { return true; }
    int Count() const override { return static_cast<int>(targets.size()); }
    std::vector<ReferenceImage> Images() const override;
    AddReferenceImageJob ScheduleAddImageWithValidationJob(std::shared_ptr<const Image> texture, std::string name,
                                                           std::optional<float> widthMetres) override;

    // The pictures added so far, with their features, in the order their jobs completed.
    const std::vector<PlanarTarget>& Targets() const { return targets; }
    // Counts up whenever a picture is added.
    std::uint64_t Version() const { return version; }

    bool HasPendingWork() const override { return !jobs.empty(); }
    void WaitForWork(double maxSeconds) override;

private:
    struct Job {
        std::uint64_t id = 0;
        std::shared_ptr<AddImageJobState> state;
        std::shared_ptr<const Image> texture;
        std::string name;
        std::optional<float> widthMetres;
        std::uint64_t frame = 0;  // scheduled in this frame
        bool duplicate = false;   // known at scheduling: no need to compute
        bool done = false;        // handed back by the worker (main thread)
        // Set by the worker before it hands the job back.
        PlanarTarget prepared;
        std::string error;
    };
    void Loop();
    void Poll();

    Engine& engine;
    FrameHookId hook = 0;

    // Main thread only.
    std::vector<PlanarTarget> targets;
    std::uint64_t version = 0;
    std::deque<std::shared_ptr<Job>> jobs;  // scheduled, not yet completed, in order
    std::uint64_t nextId = 0;
    std::thread thread;  // started by the first job

    // Shared with the worker, under `mutex`: jobs to run and the ones run.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ran;
    std::deque<std::shared_ptr<Job>> queue;
    std::vector<std::shared_ptr<Job>> finished;
    bool stopping = false;
};

}  // namespace eng
