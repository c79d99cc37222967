#include "app/qr/QRScanWorker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "engine/core/Log.h"

namespace QRHarbor {

namespace {

// Above normal, when the process may; otherwise the thread runs at normal priority.
void RaiseThreadPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, -5);
}

}  // namespace

QRScanWorker::QRScanWorker(eng::Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(eng::FramePhase::Providers, [this] { Deliver(); });
    engine.AddFrameWaiter(this);
}

QRScanWorker::~QRScanWorker() {
    engine.RemoveFrameWaiter(this);
    engine.RemoveFrameHook(hook);
    for (auto& task : tasks)
        if (task.thread.joinable()) task.thread.join();
}

void QRScanWorker::Start(std::function<QRScanReport()> scan,
                         std::function<void(std::vector<QRScanResult>)> callback) {
    auto& task = tasks.emplace_back();
    task.callback = std::move(callback);
    task.thread = std::thread([this, &task, scan = std::move(scan)] {
        RaiseThreadPriority();
        try {
            task.report = scan();
        } catch (const std::exception& e) {
            task.report = {{}, {std::string("scan failed: ") + e.what()}};
        }
        MarkDone(task);
    });
}

void QRScanWorker::MarkDone(Task& task) {
    {
        std::lock_guard lock(doneMutex);
        task.done.store(true, std::memory_order_release);
    }
    doneSignal.notify_all();
}

void QRScanWorker::WaitForWork(double maxSeconds) {
    std::unique_lock lock(doneMutex);
    doneSignal.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] {
        for (const auto& task : tasks)
            if (task.done.load(std::memory_order_acquire)) return true;
        return tasks.empty();
    });
}

void QRScanWorker::Deliver() {
    for (auto it = tasks.begin(); it != tasks.end();) {
        if (!it->done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        it->thread.join();
        auto report = std::move(it->report);
        auto callback = std::move(it->callback);
        it = tasks.erase(it);
        for (const auto& problem : report.problems) eng::Log::Warning("[QRScan] " + problem);
        if (callback) callback(std::move(report.results));
    }
}

}  // namespace QRHarbor
