/*
 * Keeps lists of the scene's AR components and drives them from a single hook in the engine's
 * frame. Components enter and leave through Add and Remove, while Frame advances the clock,
 * fetches a camera image and passes results on stage by stage. The current frame, recent poses and
 * session state are shared, and are written before the components are called. Every stage walks a
 * fresh copy of its list, so handlers may change the registrations.
 */
#include "engine/xr/XrSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/AROcclusionManager.h"
#include "engine/xr/ARPlaneManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/ARTrackedImageManager.h"

namespace eng {

namespace {

// For a feed of 30 frames a second this is about two seconds of poses.
constexpr std::size_t kKeptPoses = 64;
constexpr std::size_t kMaxReportedErrors = 256;  // distinct feed errors remembered for the log

// Compares addresses, so a component registered twice is still called once per frame.
template <class T>
void AddOnce(std::vector<Ref<T>>& list, T& c) {
    for (auto& r : list)
        if (r.Get() == &c) return;
    list.emplace_back(c);
}

// Also sweeps out references whose component is gone, whichever component is being removed.
template <class T>
void RemoveFrom(std::vector<Ref<T>>& list, T& c) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<T>& r) { return !r || r.Get() == &c; }),
               list.end());
}

// The live, enabled members of a registry, copied: a handler may enable or disable components.
template <class T>
std::vector<T*> Live(const std::vector<Ref<T>>& list) {
    std::vector<T*> out;
    out.reserve(list.size());
    for (auto& r : list)
        if (T* c = r.Get(); c && c->IsActiveAndEnabled()) out.push_back(c);
    return out;
}

}  // namespace

XrSystem::XrSystem(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Providers, [this] { Frame(); });
}

// The hook's callback captures this, so it must not outlive the system.
XrSystem::~XrSystem() { engine.RemoveFrameHook(hook); }

// Forgets what was logged, so the new feed's errors and end are reported afresh. The session clock
// is not reset: the new feed is asked for the time already reached.
void XrSystem::SetFeed(std::shared_ptr<CameraFeed> value) {
    feed = std::move(value);
    reportedFeedErrors.clear();
    reportedEnd = false;
}

void XrSystem::SetImageTracker(std::shared_ptr<ImageTrackerBackend> tracker) { imageTracker = std::move(tracker); }

// Searches from the newest entry, so if an index occurs twice the latest pose wins. Frames that
// have dropped out of the queue give nothing.
std::optional<Pose> XrSystem::CameraPoseOf(std::uint64_t frameIndex) const {
    for (auto it = recentPoses.rbegin(); it != recentPoses.rend(); ++it)
        if (it->first == frameIndex) return it->second;
    return std::nullopt;
}

void XrSystem::Add(ARSession& c) { AddOnce(sessions, c); }
void XrSystem::Remove(ARSession& c) { RemoveFrom(sessions, c); }
void XrSystem::Add(ARCameraManager& c) { AddOnce(cameras, c); }
void XrSystem::Remove(ARCameraManager& c) { RemoveFrom(cameras, c); }
void XrSystem::Add(ARTrackedImageManager& c) { AddOnce(imageManagers, c); }
void XrSystem::Remove(ARTrackedImageManager& c) { RemoveFrom(imageManagers, c); }
void XrSystem::Add(ARPlaneManager& c) { AddOnce(planeManagers, c); }
void XrSystem::Remove(ARPlaneManager& c) { RemoveFrom(planeManagers, c); }
void XrSystem::Add(ARAnchorManager& c) { AddOnce(anchorManagers, c); }
void XrSystem::Remove(ARAnchorManager& c) { RemoveFrom(anchorManagers, c); }
void XrSystem::Add(AROcclusionManager& c) { AddOnce(occlusionManagers, c); }
void XrSystem::Remove(AROcclusionManager& c) { RemoveFrom(occlusionManagers, c); }

void XrSystem::ResetSession() {
    sessionTime = 0;
    clockStarted = false;  // the next AR frame starts the clock from zero again
    currentFrame.reset();
    recentPoses.clear();
    reportedEnd = false;
    // The tracker drops its state before the managers drop their trackables, so no earlier
    // tracking feeds the next frame.
    if (imageTracker) imageTracker->ResetTracking();
    for (auto* m : Live(imageManagers)) m->RemoveAll();
    for (auto* m : Live(planeManagers)) m->ApplyPlanes({});
    // A session that is not running keeps its state; Frame sets it on the next pass.
    if (running) state = SessionState::SessionInitializing;
}

void XrSystem::Frame() {
    // Without an enabled session the clock keeps its value and clockStarted stays set, so a later
    // session resumes from there unless ResetSession is called.
    bool wanted = !Live(sessions).empty();
    if (!wanted) {
        running = false;
        currentFrame.reset();
        state = feed ? SessionState::Ready : SessionState::None;
        return;
    }
    if (!feed) {
        running = false;
        currentFrame.reset();
        state = SessionState::Unsupported;
        return;
    }

    // 1. The session clock: zero in the session's first frame; the frames of a pause do not count.
    if (clockStarted) {
        // Advances before the feed is asked, and so also in frames for which the feed then gives
        // nothing.
        sessionTime += engine.GetTime().unscaledDeltaTime;
    } else {
        clockStarted = true;
        sessionTime = 0;
    }
    // Lasts until the feed delivers its first frame. Once tracking, a missing frame does not bring
    // this state back.
    if (!running) state = SessionState::SessionInitializing;
    running = true;

    // 2. The camera.
    std::string error;
    currentFrame = feed->FrameAt(sessionTime, error);
    if (!currentFrame) {
        // An empty result with no error text means the recording is over; with a text it is a
        // failure.
        if (error.empty()) {
            if (!reportedEnd) {
                reportedEnd = true;
                Log::Info("[XR] camera feed ended at {:.3f} s", sessionTime);
            }
        } else if (!reportedFeedErrors.count(error)) {
            if (reportedFeedErrors.size() < kMaxReportedErrors) reportedFeedErrors.insert(error);
            Log::Warning("[XR] camera frame at {:.3f} s: {}", sessionTime, error);
        }
        return;
    }
    // Lets the end be logged again if the feed delivers more frames and then stops once more.
    reportedEnd = false;
    state = SessionState::SessionTracking;
    const CameraFrame& frame = *currentFrame;
    // A feed slower than the engine shows one frame in several engine frames: keep it once.
    if (!recentPoses.empty() && recentPoses.back().first == frame.index) recentPoses.back().second = frame.pose;
    else recentPoses.emplace_back(frame.index, frame.pose);
    while (recentPoses.size() > kKeptPoses) recentPoses.pop_front();
    for (auto* c : Live(cameras)) c->Apply(frame);

    // 3. Planes.
    auto planeManagersNow = Live(planeManagers);
    // The feed is asked only when a manager is there to receive the planes.
    if (!planeManagersNow.empty()) {
        auto planes = feed->Planes();
        for (auto* m : planeManagersNow) m->ApplyPlanes(planes);
    }

    // 4. Images.
    auto imageManagersNow = Live(imageManagers);
    // The pose was stored in step 2, so a manager can already find this frame through CameraPoseOf
    // when it gets the observations.
    if (imageTracker && !imageManagersNow.empty()) {
        imageTracker->ProcessFrame(frame);
        // A copy: a handler may replace the library, which clears the backend's observations.
        std::vector<ImageObservation> observations = imageTracker->Observations();
        for (auto* m : imageManagersNow) m->ApplyObservations(observations, *this);
    }

    // 5. Anchors.
    for (auto* m : Live(anchorManagers)) m->Refresh();

    // 6. Occlusion.
    auto occlusionNow = Live(occlusionManagers);
    if (!occlusionNow.empty()) {
        double now = engine.GetTime().unscaledTime;
        DepthImage depth;
        // Depth is read at most once per frame, for the first manager that wants it, and then
        // shared. A failed read is not repeated for the others.
        bool depthRead = false;
        bool haveDepth = false;
        for (auto* m : occlusionNow) {
            // A negative firstEnabledAt means no start time is set, which counts as zero seconds
            // waited. This uses engine time, not the session clock.
            double since = m->firstEnabledAt < 0 ? 0.0 : now - m->firstEnabledAt;
            DepthSupport support = feed->DepthSupportAt(since);
            bool wantsDepth =
                support == DepthSupport::Supported && m->requestedEnvironmentDepthMode() != DepthMode::Disabled;
            if (wantsDepth && !depthRead) {
                depthRead = true;
                haveDepth = feed->DepthFor(frame, depth) && !depth.Empty();
            }
            // A manager with depth disabled gets null even when another one had it read.
            m->ApplyFrame(support, wantsDepth && haveDepth ? &depth : nullptr);
        }
    }
}

}  // namespace eng
