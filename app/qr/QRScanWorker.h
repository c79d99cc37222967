#pragma once
// Runs QR scans on worker threads, one thread per scan, and hands each result to its callback on
// the main thread in the providers phase of the frame after it is done. Problems of a scan are
// logged there as warnings. While scans are running it is a frame waiter, so a fixed-step host
// waits for them as for a transfer.
//
// The worker raises its own priority when the system lets it; a callback is dropped when the
// engine shuts down before the scan ends.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "app/qr/QRScanner.h"
#include "engine/core/Engine.h"

namespace QRHarbor {

class QRScanWorker final : public eng::EngineSystem, public eng::FrameWaiter {
public:
    explicit QRScanWorker(eng::Engine& engine);
    ~QRScanWorker() override;

    void Start(std::function<QRScanReport()> scan, std::function<void(std::vector<QRScanResult>)> callback);

    std::size_t Pending() const { return tasks.size(); }
    bool HasPendingWork() const override { return !tasks.empty(); }
    void WaitForWork(double maxSeconds) override;

private:
    struct Task {
        std::thread thread;
        std::atomic<bool> done{false};
        QRScanReport report;
        std::function<void(std::vector<QRScanResult>)> callback;
    };

    void Deliver();
    void MarkDone(Task& task);

    eng::Engine& engine;
    eng::FrameHookId hook = 0;
    std::list<Task> tasks;  // stable addresses for the threads
    std::mutex doneMutex;   // only for the frame waiter's sleep
    std::condition_variable doneSignal;
};

}  // namespace QRHarbor
