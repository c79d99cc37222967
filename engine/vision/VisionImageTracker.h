#pragma once
// The image tracker that finds reference pictures in the camera's pixels (OpenCV).
//
// Per frame, on the main thread, ProcessFrame:
//   1. takes a grey copy of the frame;
//   2. follows the targets it tracks from the previous frame to this one by optical flow
//      (TargetFlow), and those the latest detection found from that detection's frame to this one,
//      so a detection both finds new targets and corrects the drift of tracked ones;
//   3. hands the grey copy to the detector on the engine's worker task (one pending slot: a newer
//      frame takes the place of one still waiting), at most once every `detectionIntervalSeconds`
//      of the feed's time (0: every frame).
// A target is Tracking while it is followed into the current frame, and Limited once it is lost
// (its last pose kept) until a detection finds it again.
//
// The library is a VisionReferenceLibrary: pictures are added by its jobs, and each detection
// uses the pictures added by the time its frame was handed over. The tracker lives no longer than
// its engine.
//
// OpenCV's own thread pool is set to `openCvThreads` (process-wide; 0 leaves it as it is). One is
// the default: detection has a worker of its own and the flow is cheap, and OpenCV's pool would only
// compete with the main thread and the app's workers for the cores.

#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/xr/ImageTrackerBackend.h"

namespace eng {

class VisionImageTracker final : public ImageTrackerBackend {
public:
    // Ten detections a second find a target that comes into view within about 0.1 s plus a
    // detection's time, and leave most frames free of a running detection.
    static constexpr double kDefaultDetectionInterval = 0.1;

    explicit VisionImageTracker(Engine& engine, int openCvThreads = 1,
                                double detectionIntervalSeconds = kDefaultDetectionInterval);
    ~VisionImageTracker() override;
    VisionImageTracker(const VisionImageTracker&) = delete;
    VisionImageTracker& operator=(const VisionImageTracker&) = delete;

    std::shared_ptr<RuntimeReferenceImageLibrary> CreateRuntimeLibrary() override;
    void SetLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library) override;
    std::shared_ptr<RuntimeReferenceImageLibrary> Library() const override;
    void ProcessFrame(const CameraFrame& frame) override;
    const std::vector<ImageObservation>& Observations() const override;
    void ResetTracking() override;

    // Detections whose results have come back (for diagnostics and tests).
    std::uint64_t DetectionsDone() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace eng
