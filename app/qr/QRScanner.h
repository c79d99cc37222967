#pragma once
// Finds the QR codes of a camera frame and measures their module centres for the pose estimator.
// A frame is RGB, three bytes a pixel, stored bottom row first as the tracker reads it back; only
// the red channel is used.
//
//     auto results = QRScanner::Scan(rgb.data(), width, height, /*tryInverted*/ false);
//     for (const auto& code : results) use(code.content, code.samples);
//
// A frame where the decoder's settings find nothing gets one more look with the local-average
// binarization (uneven light, glare, low contrast, blur), so a scan reads what the decoder's own
// defaults read; it costs time only on frames where the first look found nothing.
//
// Each code's grid comes from the decoder's finder centres by the orientation rule: the first grid
// axis runs from the top-left finder toward the one called topRight, which for a code seen as
// printed is the printed bottom-left finder.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/qr/QRScanResult.h"
#include "engine/qr/GreyView.h"

namespace QRHarbor {

struct QRScanReport {
    std::vector<QRScanResult> results;
    std::vector<std::string> problems;  // codes that were decoded but not located, and why
    // The results come from the fallback pass: the local-average binarization, tried only when the
    // first pass decoded nothing. Their grids and samples are measured on that pass' bits, not on
    // the global threshold's.
    bool fallback = false;
};

enum class QRScanPasses {
    First,         // the first pass alone (global histogram, no extra effort)
    WithFallback,  // and where that decodes nothing, the fallback pass
};

class QRScanner {
public:
    static constexpr int kMaxSamples = 24;
    // A code with fewer measured module centres gets its pattern centres as samples as well.
    static constexpr std::size_t kMinPoseSamples = 4;

    // One result per decoded code in the decoder's order; empty when nothing was found or the scan
    // failed. Never throws.
    static std::vector<QRScanResult> Scan(const uint8_t* pixels, int width, int height, bool tryInverted);

    // The same with the reasons for what was dropped: a failed code is left out, a failed scan
    // (too small modules, a bad frame) leaves no results at all.
    static QRScanReport ScanDetailed(const uint8_t* pixels, int width, int height, bool tryInverted);
    // Any greyscale view, top row first.
    static QRScanReport ScanGrey(const eng::GreyView& grey, bool tryInverted,
                                 QRScanPasses passes = QRScanPasses::WithFallback);

    // Runs Scan on a worker task over a private copy of the pixels; `callback` gets the results
    // on the main thread, in the providers phase of a later frame. A newer scan replaces one that
    // has not started yet, whose callback then never runs (see QRScanWorker).
    static void ScanAsync(const uint8_t* pixels, int width, int height, bool tryInverted,
                          std::function<void(std::vector<QRScanResult>)> callback);

    // Reverses the row order of a one-byte-per-pixel image in place.
    static void SwapYPosition(uint8_t* grey, int width, int height);
};

}  // namespace QRHarbor
