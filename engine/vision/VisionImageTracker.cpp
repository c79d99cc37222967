/*
 * Tracks pictures from frame to frame by optical flow while a worker task runs the slower
 * detection. ProcessFrame first uses a finished detection, carrying it from its own frame to the
 * current one, then follows the remaining targets from the previous frame, then may submit the
 * current frame for detection. The result comes back through a callback that parks it in `fresh`
 * for a later ProcessFrame. State holds what lasts between frames; its epoch, raised by SetLibrary
 * and ResetTracking, marks the results of detections begun earlier as stale.
 */
#include "engine/vision/VisionImageTracker.h"

#include <optional>
#include <unordered_map>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/core/Log.h"
#include "engine/core/WorkerTask.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/vision/TargetFlow.h"
#include "engine/vision/VisionReferenceLibrary.h"

namespace eng {

namespace {

// Which pictures a detector was built over: the library (counted per SetLibrary) and its version.
struct LibraryKey {
    // Two libraries can have the same version, so the version alone would let a detector of the
    // old library be reused.
    std::uint64_t serial = 0;
    std::uint64_t version = 0;
    friend bool operator==(const LibraryKey&, const LibraryKey&) = default;
};

// Holds copies and a shared image, so the worker reads nothing of State while the main thread
// changes it.
struct DetectionInput {
    std::shared_ptr<const Image> grey;  // read only on both threads
    std::uint64_t frameIndex = 0;
    std::optional<CameraIntrinsics> intrinsics;
    std::vector<PlanarTarget> targets;
    LibraryKey key;
    std::uint64_t epoch = 0;
};

struct DetectionOutput {
    std::vector<TargetDetection> found;
    // Comes back with the result because the flow has to start from the image the points were
    // found in.
    std::shared_ptr<const Image> grey;
    std::uint64_t frameIndex = 0;
    std::uint64_t epoch = 0;
};

// The detector of the latest pictures, built and used on the worker thread only.
struct DetectorCache {
    LibraryKey key;
    std::unique_ptr<PlanarTargetDetector> detector;
};

// The result owns its pixels, so it can outlive the camera frame. cvtColor finds `out` already of
// the right size and type and writes straight into them.
std::shared_ptr<const Image> GreyCopy(const Image& image) {
    auto grey = std::make_shared<Image>(image.Width(), image.Height(), PixelFormat::Grey8);
    auto* source = const_cast<uint8_t*>(image.Pixels().data());  // read only
    cv::Mat out(grey->Height(), grey->Width(), CV_8UC1, grey->Pixels().data());
    switch (image.Format()) {
        case PixelFormat::Grey8:
            grey->Pixels() = image.Pixels();
            break;
        case PixelFormat::Rgb24:
            cv::cvtColor(cv::Mat(image.Height(), image.Width(), CV_8UC3, source), out, cv::COLOR_RGB2GRAY);
            break;
        case PixelFormat::Rgba32:
            cv::cvtColor(cv::Mat(image.Height(), image.Width(), CV_8UC4, source), out, cv::COLOR_RGBA2GRAY);
            break;
    }
    return grey;
}

}  // namespace

struct VisionImageTracker::State {
    explicit State(Engine& engineIn)
        : engine(engineIn),
          task(engineIn, [cache = std::make_shared<DetectorCache>()](DetectionInput in, std::stop_token) {
              if (!cache->detector || !(cache->key == in.key)) {
                  // The old index is freed before the new one is built. The key is set last: if
                  // building throws, the detector stays null and the next detection builds it
                  // again.
                  cache->detector.reset();
                  cache->detector = std::make_unique<PlanarTargetDetector>(std::move(in.targets));
                  cache->key = in.key;
              }
              DetectionOutput out;
              out.found = cache->detector->Detect(*in.grey, in.intrinsics ? &*in.intrinsics : nullptr);
              out.grey = std::move(in.grey);
              out.frameIndex = in.frameIndex;
              out.epoch = in.epoch;
              return out;
          }) {}

    // Raising the epoch disowns a detection still running. Clearing lastDetection lets the next
    // frame be submitted without waiting for the interval.
    void Forget() {
        ++epoch;
        observations.clear();
        tracks.clear();
        byName.clear();
        previousGrey.reset();
        fresh.reset();
        lastDetection.reset();
    }

    // `found` seen in the frame `frameIndex`.
    void Seen(TargetDetection found, std::uint64_t frameIndex, bool detected, const std::vector<PlanarTarget>& targets,
              std::vector<bool>& seen) {
        auto it = byName.find(found.name);
        std::size_t at = 0;
        if (it == byName.end()) {
            at = observations.size();
            byName.emplace(found.name, at);
            // observations, tracks and seen grow together, so one index serves all three. Entries
            // are removed only by Forget, which clears byName too.
            observations.push_back({});
            tracks.emplace_back();
            seen.push_back(false);
            observations[at].name = found.name;
        } else {
            at = it->second;
        }
        auto& o = observations[at];
        o.state = TrackingState::Tracking;
        if (found.poseInCamera) o.poseInCamera = *found.poseInCamera;
        // The index is valid for this list: the library only appends targets, and a change of
        // library clears the tracks and raises the epoch.
        o.sizeMetres = targets[static_cast<std::size_t>(found.target)].SizeMetres();
        o.frameIndex = frameIndex;
        o.corners = found.corners;
        o.inliers = detected ? found.inliers : 0;
        tracks[at] = std::move(found);
        seen[at] = true;
    }

    Engine& engine;
    std::shared_ptr<RuntimeReferenceImageLibrary> library;
    std::shared_ptr<VisionReferenceLibrary> visionLibrary;
    std::uint64_t librarySerial = 0;
    std::uint64_t epoch = 0;  // results of an earlier one are stale

    std::vector<ImageObservation> observations;
    std::vector<std::optional<TargetDetection>> tracks;  // per observation, while it is followed
    std::unordered_map<std::string, std::size_t> byName;
    std::shared_ptr<const Image> previousGrey;

    double detectionInterval = 0;
    std::optional<double> lastDetection;  // the feed time of the last frame handed to the detector
    std::optional<DetectionOutput> fresh;  // the latest detection not yet used
    std::uint64_t freshGeneration = 0;
    std::uint64_t detectionsDone = 0;

    WorkerTask<DetectionInput, DetectionOutput> task;  // last: destroyed first, joining its thread
};

VisionImageTracker::VisionImageTracker(Engine& engine, int openCvThreads, double detectionIntervalSeconds)
    : state(std::make_unique<State>(engine)) {
    state->detectionInterval = detectionIntervalSeconds;
    if (openCvThreads > 0) PlanarTargetDetector::SetOpenCvThreads(openCvThreads);
}

VisionImageTracker::~VisionImageTracker() = default;

std::shared_ptr<RuntimeReferenceImageLibrary> VisionImageTracker::CreateRuntimeLibrary() {
    return std::make_shared<VisionReferenceLibrary>(state->engine);
}

void VisionImageTracker::SetLibrary(std::shared_ptr<RuntimeReferenceImageLibrary> library) {
    state->Forget();
    ++state->librarySerial;
    state->library = std::move(library);
    state->visionLibrary = std::dynamic_pointer_cast<VisionReferenceLibrary>(state->library);
    if (state->library && !state->visionLibrary)
        Log::Warning("VisionImageTracker: the library was not made by this tracker; no picture will be found");
}

std::shared_ptr<RuntimeReferenceImageLibrary> VisionImageTracker::Library() const { return state->library; }

const std::vector<ImageObservation>& VisionImageTracker::Observations() const { return state->observations; }

void VisionImageTracker::ResetTracking() { state->Forget(); }

std::uint64_t VisionImageTracker::DetectionsDone() const { return state->detectionsDone; }

void VisionImageTracker::ProcessFrame(const CameraFrame& frame) {
    auto& s = *state;
    if (!frame.image || frame.image->Empty()) return;
    static const std::vector<PlanarTarget> none;
    const auto& targets = s.visionLibrary ? s.visionLibrary->Targets() : none;
    const auto grey = GreyCopy(*frame.image);
    // Intrinsics of another image size would give wrong poses, so they are ignored; corners are
    // still reported.
    const bool intrinsicsFit = frame.intrinsics.Valid() && frame.intrinsics.width == grey->Width() &&
                               frame.intrinsics.height == grey->Height();
    const CameraIntrinsics* intrinsics = intrinsicsFit ? &frame.intrinsics : nullptr;
    std::vector<bool> seen(s.observations.size(), false);

    // What the latest detection found, carried from its frame to this one.
    if (s.fresh && s.fresh->epoch == s.epoch && !s.fresh->found.empty()) {
        const auto& from = *s.fresh->grey;
        std::vector<std::optional<TargetDetection>> followed;
        if (s.fresh->frameIndex == frame.index)
            for (auto& d : s.fresh->found) followed.emplace_back(std::move(d));
        else
            followed = TargetFlow::Follow(from, *grey, s.fresh->found, targets, intrinsics);
        for (std::size_t i = 0; i < followed.size(); ++i) {
            if (!followed[i]) continue;
            // Follow counts flow points, so the detector's own count is put back. Moving a
            // detection out of `found` leaves its integer readable, so this works after both
            // branches.
            followed[i]->inliers = s.fresh->found[i].inliers;
            s.Seen(std::move(*followed[i]), frame.index, true, targets, seen);
        }
    }
    s.fresh.reset();

    // The others followed from the previous frame.
    std::vector<TargetDetection> carried;
    std::vector<std::size_t> carriedAt;
    for (std::size_t i = 0; i < s.tracks.size(); ++i) {
        if (seen[i] || !s.tracks[i]) continue;
        carried.push_back(*s.tracks[i]);
        carriedAt.push_back(i);
    }
    if (!carried.empty()) {
        std::vector<std::optional<TargetDetection>> followed(carried.size());
        // Follow returns nothing for all of them when the image size has changed, so every carried
        // target then becomes Limited.
        if (s.previousGrey) followed = TargetFlow::Follow(*s.previousGrey, *grey, carried, targets, intrinsics);
        for (std::size_t k = 0; k < carried.size(); ++k) {
            if (followed[k]) {
                // The track keeps only the points that held, so its set can shrink from frame to
                // frame until a detection renews it.
                s.Seen(std::move(*followed[k]), frame.index, false, targets, seen);
            } else {
                // Lost: the last pose stays, until a detection finds it again.
                s.observations[carriedAt[k]].state = TrackingState::Limited;
                // The observation itself stays, and byName leads a later detection back to the
                // same entry.
                s.tracks[carriedAt[k]].reset();
            }
        }
    }
    // Set before the returns below, so the next frame is followed from this one even when no
    // detection is submitted.
    s.previousGrey = grey;

    if (targets.empty()) return;
    // Detection at most every `detectionInterval` seconds of the feed: the flow carries the
    // targets in between, and a fixed-step host waits for a running detection in every frame.
    if (s.lastDetection && frame.time >= *s.lastDetection && frame.time - *s.lastDetection < s.detectionInterval - 1e-9)
        return;
    // With an interval of 0.1 and frames at 0, 0.04, 0.08 and 0.12, those at 0 and 0.12 get here,
    // and the next is due from 0.22. The 1e-9 absorbs rounding, and a feed time that jumps back
    // submits at once.
    s.lastDetection = frame.time;
    DetectionInput input;
    input.grey = grey;
    input.frameIndex = frame.index;
    if (intrinsics) input.intrinsics = *intrinsics;
    input.targets = targets;
    // Read together with the copy of the targets, so the key describes just that list.
    // visionLibrary is not null here, because without it the targets would be empty.
    input.key = {s.librarySerial, s.visionLibrary->Version()};
    input.epoch = s.epoch;
    s.task.SubmitUnowned(std::move(input), [&s](WorkerResult<DetectionOutput> result) {
        if (!result.value) {
            Log::Warning("VisionImageTracker: detection failed: {}", result.error);
            return;
        }
        ++s.detectionsDone;
        // A stale result is counted above but not used, and a result older than the one waiting
        // does not replace it.
        if (result.value->epoch != s.epoch || (s.fresh && result.generation < s.freshGeneration)) return;
        s.fresh = std::move(*result.value);
        s.freshGeneration = result.generation;
    });
}

}  // namespace eng
