#pragma once
// The AR layer of one engine: the camera feed and the image tracker the host wired, the session,
// and the AR components of the scene, brought up to date once a frame.
//
// One AR frame, in the engine's providers phase, while an ARSession is enabled and active (the
// whole order of the layer is here and nowhere else):
//   1. the session clock: seconds since the session started running (unscaled; a pause stops it);
//   2. the camera: the feed's frame at that time; every ARCameraManager moves its object to the
//      frame's pose, takes the field of view and raises frameReceived;
//   3. planes: the feed's planes are added (or updated) and planesChanged is raised;
//   4. images: the tracker backend gets the frame, every ARTrackedImageManager turns the
//      observations into trackables (pose = that frame's camera pose * pose in the camera) and
//      raises trackedImagesChanged with added, updated (every trackable every frame) and removed;
//   5. anchors: anchors whose objects were destroyed are removed, anchorsChanged is raised;
//   6. occlusion: every AROcclusionManager takes the support answer and, when depth is on, the
//      frame's depth into its smoothed image.
// Change events run synchronously inside the phase, so the app's handlers run before any Update
// of the same frame. Then the engine goes on: per-frame calls, one-frame waits, late calls, GUI,
// end-of-frame waits (add-image jobs are polled there), rendering.
//
// A frame the feed cannot give is logged (an error once per distinct text, the end once) and the
// AR frame is skipped; the session stays up.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/xr/CameraFeed.h"
#include "engine/xr/ImageTrackerBackend.h"
#include "engine/xr/XrTypes.h"

namespace eng {

class ARSession;
class ARCameraManager;
class ARTrackedImageManager;
class ARPlaneManager;
class ARAnchorManager;
class AROcclusionManager;

class XrSystem : public EngineSystem {
public:
    explicit XrSystem(Engine& engine);
    ~XrSystem() override;
    static XrSystem& Get() { return Engine::Current().System<XrSystem>(); }

    // Wiring by the host (or a test), before or while the session runs.
    void SetFeed(std::shared_ptr<CameraFeed> feed);
    void SetImageTracker(std::shared_ptr<ImageTrackerBackend> tracker);
    CameraFeed* Feed() const { return feed.get(); }
    ImageTrackerBackend* ImageTracker() const { return imageTracker.get(); }

    SessionState State() const { return state; }
    // Seconds the session has been running (the feed's clock).
    double SessionTime() const { return sessionTime; }
    // The frame of this engine frame, when the session ran and the feed gave one.
    const std::optional<CameraFrame>& CurrentFrame() const { return currentFrame; }
    // The camera pose of a recent frame (the last 64), for observations measured in it.
    std::optional<Pose> CameraPoseOf(std::uint64_t frameIndex) const;

    // Components register while enabled.
    void Add(ARSession& c);
    void Remove(ARSession& c);
    void Add(ARCameraManager& c);
    void Remove(ARCameraManager& c);
    void Add(ARTrackedImageManager& c);
    void Remove(ARTrackedImageManager& c);
    void Add(ARPlaneManager& c);
    void Remove(ARPlaneManager& c);
    void Add(ARAnchorManager& c);
    void Remove(ARAnchorManager& c);
    void Add(AROcclusionManager& c);
    void Remove(AROcclusionManager& c);

    // The planes of every enabled plane manager, for raycasts.
    const std::vector<Ref<ARPlaneManager>>& PlaneManagers() const { return planeManagers; }

    // The session was reset: trackables go, the clock starts again.
    void ResetSession();

private:
    void Frame();

    Engine& engine;
    FrameHookId hook = 0;
    std::shared_ptr<CameraFeed> feed;
    std::shared_ptr<ImageTrackerBackend> imageTracker;
    SessionState state = SessionState::None;
    double sessionTime = 0;
    bool running = false;       // the session ran in the last AR frame
    bool clockStarted = false;  // the clock has a first frame (until a reset)
    std::optional<CameraFrame> currentFrame;
    std::deque<std::pair<std::uint64_t, Pose>> recentPoses;
    std::set<std::string> reportedFeedErrors;  // each distinct text is logged once
    bool reportedEnd = false;

    std::vector<Ref<ARSession>> sessions;
    std::vector<Ref<ARCameraManager>> cameras;
    std::vector<Ref<ARTrackedImageManager>> imageManagers;
    std::vector<Ref<ARPlaneManager>> planeManagers;
    std::vector<Ref<ARAnchorManager>> anchorManagers;
    std::vector<Ref<AROcclusionManager>> occlusionManagers;
};

}  // namespace eng
