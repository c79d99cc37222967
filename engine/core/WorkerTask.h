#pragma once
// A worker task: jobs that run one at a time on a thread of the task's own, each on a private copy
// of its input, with each result handed to its completion on the main thread, in the providers
// phase of a later frame, and only while the completion's owner lives (the owner's life token, as
// HttpClient guards its completions).
//
//   struct Frame { std::vector<uint8_t> pixels; int width = 0, height = 0; };
//   eng::WorkerTask<Frame, Report> detector{engine, [](Frame frame, std::stop_token) { return Detect(frame); }};
//
//   latest = detector.Submit(Frame{pixels, w, h}, *this, [this](eng::WorkerResult<Report> r) {
//       if (!r.value) eng::Log::Warning("detection failed: {}", r.error);
//       else if (r.generation == latest) Show(*r.value);   // an older result is stale
//   });
//
// One pending slot: one job runs and at most one waits. A submission while one waits takes its
// place; the replaced job never runs and its completion never comes. Each submission gets the next
// generation number (1, 2, ...), which its result carries.
//
// A job runs on the worker thread and may share nothing with the main thread but its input (moved
// in) and its output (moved out); an exception it throws becomes the result's error. Everything
// else (submitting, completions, owners' life tokens, the log) stays on the main thread. While work
// is pending the task is a FrameWaiter, so a fixed-step host waits for it up to one step per frame.
//
// The task lives no longer than its engine: keep it in a component or an engine system. Destroying
// it asks the running job to stop (its stop token), joins the thread and runs no completion.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace eng {

template <class Out>
struct WorkerResult {
    std::uint64_t generation = 0;
    std::optional<Out> value;  // empty when the job threw
    std::string error;         // what it threw
};

namespace detail {

// One submission as the worker thread sees it.
struct WorkerJob {
    virtual ~WorkerJob() = default;
    virtual void Run(std::stop_token stop) = 0;  // on the worker thread; may throw
    std::uint64_t generation = 0;
    std::string error;
};

// The untyped part of WorkerTask: the thread, the slots, the frame hook and the waiting.
class WorkerTaskCore final : public FrameWaiter {
public:
    using Deliver = std::function<void(WorkerJob&)>;

    explicit WorkerTaskCore(Engine& engine);
    ~WorkerTaskCore() override;
    WorkerTaskCore(const WorkerTaskCore&) = delete;
    WorkerTaskCore& operator=(const WorkerTaskCore&) = delete;

    // `owner` null: unowned. Returns the job's generation.
    std::uint64_t Submit(std::unique_ptr<WorkerJob> job, std::shared_ptr<LifeToken> owner, Deliver deliver);
    std::uint64_t LatestGeneration() const { return lastGeneration; }
    bool Busy() const { return !deliveries.empty(); }

    bool HasPendingWork() const override { return Busy(); }
    void WaitForWork(double maxSeconds) override;

private:
    struct Delivery {
        std::shared_ptr<LifeToken> owner;
        std::uint64_t frame = 0;  // submitted in (or after) this frame; delivered in a later one
        Deliver deliver;
    };
    void Loop(std::stop_token stop);
    void Poll();

    Engine& engine;
    FrameHookId hook = 0;

    // Main thread only.
    std::map<std::uint64_t, Delivery> deliveries;  // one per job waiting, running or finished
    std::vector<std::unique_ptr<WorkerJob>> collected;  // finished, not yet delivered
    std::uint64_t lastGeneration = 0;
    std::thread thread;  // started by the first submission

    // Shared with the worker thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;      // a job waits, or the task stops
    std::condition_variable finishedSignal;
    std::unique_ptr<WorkerJob> waiting;
    std::vector<std::unique_ptr<WorkerJob>> finished;
    bool stopping = false;
    std::stop_source stopSource;
};

}  // namespace detail

template <class In, class Out>
class WorkerTask {
public:
    using Job = std::function<Out(In input, std::stop_token stop)>;
    using Completion = std::function<void(WorkerResult<Out>)>;

    WorkerTask(Engine& engine, Job jobIn) : job(std::move(jobIn)), core(engine) {}

    // Queues `input` for the job. Returns the submission's generation.
    std::uint64_t Submit(In input, const Object& owner, Completion done) {
        return Add(std::move(input), owner.LifeToken(), std::move(done));
    }
    // For engine services without an owning object.
    std::uint64_t SubmitUnowned(In input, Completion done) { return Add(std::move(input), nullptr, std::move(done)); }

    // The generation of the latest submission; 0 before the first.
    std::uint64_t LatestGeneration() const { return core.LatestGeneration(); }
    // A job waits, runs, or has a result not yet delivered.
    bool Busy() const { return core.Busy(); }

private:
    struct TypedJob final : detail::WorkerJob {
        TypedJob(const Job& jobIn, In inputIn) : job(jobIn), input(std::move(inputIn)) {}
        void Run(std::stop_token stop) override { output.emplace(job(std::move(input), std::move(stop))); }
        const Job& job;
        In input;
        std::optional<Out> output;
    };

    std::uint64_t Add(In input, std::shared_ptr<detail::LifeToken> owner, Completion done) {
        return core.Submit(std::make_unique<TypedJob>(job, std::move(input)), std::move(owner),
                           [done = std::move(done)](detail::WorkerJob& finished) {
                               auto& typed = static_cast<TypedJob&>(finished);
                               if (done)
                                   done(WorkerResult<Out>{typed.generation, std::move(typed.output),
                                                          std::move(typed.error)});
                           });
    }

    Job job;  // called on the worker thread; declared before `core`, whose destruction joins it
    detail::WorkerTaskCore core;
};

}  // namespace eng
