#pragma once
// QR scans of camera frames on the engine's worker task (WorkerTask.h), for QRScanner::ScanAsync.
// Each result goes to its callback on the main thread in the providers phase of a later frame;
// problems of a scan are logged there as "[QRScan] " warnings. One scan runs and at most one waits:
// a newer frame replaces a waiting one, whose callback never runs. A scan still running when the
// engine shuts down ends without its callback.
//
// The worker raises its own priority when the system lets it.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/qr/QRScanner.h"
#include "engine/core/Engine.h"
#include "engine/core/WorkerTask.h"

namespace QRHarbor {

// A private copy of a frame as QRScanner::ScanDetailed reads it: RGB, bottom row first.
struct QRScanFrame {
    std::vector<uint8_t> rgb;  // empty: no pixels
    int width = 0;
    int height = 0;
    bool tryInverted = false;
};

class QRScanWorker final : public eng::EngineSystem {
public:
    explicit QRScanWorker(eng::Engine& engine);

    // Returns the scan's generation.
    std::uint64_t Start(QRScanFrame frame, std::function<void(std::vector<QRScanResult>)> callback);
    bool Busy() const { return task.Busy(); }

private:
    eng::WorkerTask<QRScanFrame, QRScanReport> task;
};

}  // namespace QRHarbor
