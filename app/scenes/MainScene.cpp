// The AR scene "Main": the content downloader of the AR content root, the AR rig (session, camera,
// image tracking, raycasts, anchors, planes, occlusion with its depth controller, the tracking
// debugger) and the managers that switch it and place the exhibits' content. The QR tracker, the experiences and the capture join it with their issues.

#include "app/ar/ARContentManager.h"
#include "app/ar/ARManager.h"
#include "app/ar/DepthOcclusionController.h"
#include "app/ar/TargetDebug.h"
#include "app/content/ContentStreamingManager.h"
#include "app/foundation/DependencyFiller.h"
#include "app/scenes/AppScenes.h"
#include "app/scenes/AudioScenePart.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/AROcclusionManager.h"
#include "engine/xr/ARPlaneManager.h"
#include "engine/xr/ARRaycastManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/ARTrackedImageManager.h"

namespace AppScenes {

void BuildMainScene(eng::SceneBuilder& s) {
    auto& root = s.Object("AR");
    root.Add<DependencyFiller>().SCOPE = kMain;
    auto& streaming = root.Add<ContentStreamingManager>();
    streaming.arContentReference = kArContentKey;
    // The commentary player and the mute switch.
    AddAudioPlayer(root, streaming);

    // The rig: active exactly while AR runs (ARManager switches it).
    auto& origin = s.Object("XR Origin");
    auto& session = origin.Add<eng::ARSession>();
    auto& images = origin.Add<eng::ARTrackedImageManager>();
    auto& raycasts = origin.Add<eng::ARRaycastManager>();
    auto& anchors = origin.Add<eng::ARAnchorManager>();
    auto& planes = origin.Add<eng::ARPlaneManager>();
    auto& cameraObject = origin.CreateChild("Main Camera");
    auto& camera = cameraObject.Add<eng::Camera>();
    auto& cameraManager = cameraObject.Add<eng::ARCameraManager>();
    auto& occlusion = cameraObject.Add<eng::AROcclusionManager>();
    // Real objects in front of the content hide it where the device measures depth.
    cameraObject.Add<DepthOcclusionController>().occlusionManager = &occlusion;
    // The on-screen tracking debugger; its switch starts off.
    origin.Add<TargetDebug>()._trackedImageManager = &images;
    auto& trackables = origin.CreateChild("Trackables");
    images.trackablesParent = &trackables;
    planes.trackablesParent = &trackables;
    origin.SetActive(false);

    // Outside the rig: switching the rig off for power saving must keep the targets.
    auto& contentObject = root.CreateChild("ARContentManager");
    auto& content = contentObject.Add<ARContentManager>();
    content.arCamera = &camera;
    content.manager = &images;
    content.raycastManager = &raycasts;
    content.anchorManager = &anchors;

    auto& managerObject = root.CreateChild("ARManager");
    auto& manager = managerObject.Add<ARManager>();
    manager.xrOrigin = &origin;
    manager.arCameraManager = &cameraManager;
    manager.arAnchorManager = &anchors;
    manager.arTrackedImageManager = &images;
    manager.arContentManager = &content;
    manager.arSession = &session;
    manager.arRoot = &origin;
    manager.cameraTransform = &cameraObject;

    streaming.arManager = &manager;
    streaming.arContentManager = &content;
}

void BuildMapScene(eng::SceneBuilder& s) {
    auto& root = s.Object("MapRoot");
    root.Add<DependencyFiller>().SCOPE = kMap;
}

}  // namespace AppScenes
