/*
 * Passes jobs from the main thread to one worker thread and their results back. Submit puts a job
 * in the single waiting slot and files its completion under the job's generation; Loop takes the
 * job, runs it and appends it to the finished list. Poll, called by the engine's frame hook,
 * gathers finished jobs, matches them to their completions and calls those. The mutex guards only
 * the slot, the finished list and the stop flag.
 */
#include "engine/core/WorkerTask.h"

#include <chrono>
#include <exception>

#include "engine/core/Log.h"

namespace eng::detail {

WorkerTaskCore::WorkerTaskCore(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { Poll(); });
    engine.AddFrameWaiter(this);
}

WorkerTaskCore::~WorkerTaskCore() {
    engine.RemoveFrameWaiter(this);
    engine.RemoveFrameHook(hook);
    {
        // Set under the mutex, or the worker could test the flag, miss the change and then sleep
        // through the notification, leaving the join below waiting forever.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    stopSource.request_stop();
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

std::uint64_t WorkerTaskCore::Submit(std::unique_ptr<WorkerJob> job, std::shared_ptr<LifeToken> owner,
                                     Deliver deliver) {
    if (!thread.joinable()) thread = std::thread([this, stop = stopSource.get_token()] { Loop(stop); });
    const std::uint64_t generation = ++lastGeneration;
    job->generation = generation;
    std::unique_ptr<WorkerJob> replaced;
    {
        std::lock_guard lock(mutex);
        // The replaced job leaves the lock's scope alive, so its input is destroyed without
        // holding up the worker.
        replaced = std::exchange(waiting, std::move(job));
    }
    wake.notify_one();
    // Without this the replaced job's entry would never be erased, and Busy would stay true.
    if (replaced) deliveries.erase(replaced->generation);
    deliveries.emplace(generation, Delivery{std::move(owner), engine.GetTime().frameCount, std::move(deliver)});
    return generation;
}

void WorkerTaskCore::Loop(std::stop_token stop) {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || waiting; });
        if (stopping) return;
        auto job = std::move(waiting);
        // Jobs run unlocked, so the main thread can submit or poll meanwhile.
        lock.unlock();
        try {
            job->Run(stop);
        } catch (const std::exception& e) {
            job->error = e.what();
        } catch (...) {
            job->error = "unknown exception";
        }
        lock.lock();
        finished.push_back(std::move(job));
        finishedSignal.notify_all();
    }
}

void WorkerTaskCore::WaitForWork(double maxSeconds) {
    // Results already collected only wait for a later frame, so blocking here would gain nothing.
    if (!collected.empty()) return;
    std::unique_lock lock(mutex);
    finishedSignal.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] { return !finished.empty(); });
}

void WorkerTaskCore::Poll() {
    {
        std::lock_guard lock(mutex);
        for (auto& job : finished) collected.push_back(std::move(job));
        finished.clear();
    }
    if (collected.empty()) return;

    // Collect first: a completion may submit again.
    const std::uint64_t frame = engine.GetTime().frameCount;
    std::vector<std::pair<std::unique_ptr<WorkerJob>, Delivery>> ready;
    for (auto it = collected.begin(); it != collected.end();) {
        auto delivery = deliveries.find((*it)->generation);
        // A job submitted in frame 7 and finished at once is held by a Poll in frame 7 and
        // delivered in frame 8.
        if (delivery != deliveries.end() && delivery->second.frame >= frame) {
            ++it;  // finished within its own frame: the next one delivers it
            continue;
        }
        if (delivery != deliveries.end()) {
            ready.emplace_back(std::move(*it), std::move(delivery->second));
            deliveries.erase(delivery);
        }
        it = collected.erase(it);
    }
    for (auto& [job, delivery] : ready) {
        if (delivery.owner && !delivery.owner->alive) continue;  // its owner is gone: nobody to tell
        // Caught for each completion, so one that throws does not keep the others in this batch
        // from running.
        try {
            delivery.deliver(*job);
        } catch (const std::exception& e) {
            Log::Error(e.what());
        } catch (...) {
            Log::Error("Unknown error in a worker task's completion");
        }
    }
}

}  // namespace eng::detail
