/*
 * Runs QRScanner::ScanDetailed on the worker task and splits its report: problems go to the log,
 * results to the callback.
 */
#include "app/qr/QRScanWorker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "engine/core/Log.h"

namespace QRHarbor {

namespace {

// Above normal, when the process may; otherwise the thread runs at normal priority.
void RaiseThreadPriority() {
    // Linux applies PRIO_PROCESS with a thread id to that one thread, so the rest of the process
    // keeps its priority. A lower nice value means a higher priority.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    (void)setpriority(PRIO_PROCESS, tid, -5);
}

QRScanReport Scan(QRScanFrame frame, std::stop_token) {
    RaiseThreadPriority();
    return QRScanner::ScanDetailed(frame.rgb.empty() ? nullptr : frame.rgb.data(), frame.width, frame.height,
                                   frame.tryInverted);
}

}  // namespace

QRScanWorker::QRScanWorker(eng::Engine& engine) : task(engine, Scan) {}

std::uint64_t QRScanWorker::Start(QRScanFrame frame, std::function<void(std::vector<QRScanResult>)> callback) {
    return task.SubmitUnowned(std::move(frame), [callback = std::move(callback)](eng::WorkerResult<QRScanReport> r) {
        // A scan that ended without a value becomes an empty report with one problem, so the
        // callback still runs, with no results.
        QRScanReport report = r.value ? std::move(*r.value) : QRScanReport{{}, {"scan failed: " + r.error}};
        for (const auto& problem : report.problems) eng::Log::Warning("[QRScan] {}", problem);
        if (callback) callback(std::move(report.results));
    });
}

}  // namespace QRHarbor
