// The AR scene "Main": the content downloader of the AR content root, the AR rig (session, camera,
// image tracking, raycasts, anchors, planes, occlusion with its depth controller, the tracking
// debugger), the managers that switch it and place the exhibits' content, the commentary player,
// and the QR codes: the tracker on the AR camera, the content routing with its modules, deep
// links, the developer mode, the UI contexts and the web opener; power saving, which stops AR
// while a document or a commentary covers the camera view. The experiences and the capture join
// it with their issues.

#include "app/ar/ARContentManager.h"
#include "app/ar/ARManager.h"
#include "app/ar/DepthOcclusionController.h"
#include "app/ar/TargetDebug.h"
#include "app/content/ContentStreamingManager.h"
#include "app/content/WebManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DependencyFiller.h"
#include "app/foundation/SingletonRegistry.h"
#include "app/qr/AudioModule.h"
#include "app/qr/DeepLinkManager.h"
#include "app/qr/DocumentModule.h"
#include "app/qr/FaceFilterOpenModule.h"
#include "app/qr/GhostContentModule.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRContentManager.h"
#include "app/qr/QRManager.h"
#include "app/qr/UnlockPreferenceModule.h"
#include "app/startup/ContextManager.h"
#include "app/startup/DevModeManager.h"
#include "app/startup/DevModeManagerProvider.h"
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

namespace {

// The code that opens the developer panel, and the developer panel itself.
constexpr const char* kDevModeCode = "https://brodec.example/dev/7f3a9c";
constexpr const char* kDevModePanel = R"({"version": 1, "root": {"name": "DevModePanel",
    "children": [{"name": "Close"}]}})";
// The ghost spawned by ghost contents: an empty object that the ghost experience fills later.
constexpr const char* kGhost = R"({"version": 1, "root": {"name": "Ghost"}})";

std::shared_ptr<eng::ObjectTemplate> SceneTemplate(const char* key, const char* text) {
    return eng::ObjectTemplate::Parse(key, text).value;
}

}  // namespace

void BuildMainScene(eng::SceneBuilder& s) {
    auto& root = s.Object("AR");
    root.Add<DependencyFiller>().SCOPE = kMain;
    auto& streaming = root.Add<ContentStreamingManager>();
    streaming.arContentReference = kArContentKey;
    // The commentary player and the mute switch.
    AddAudioPlayer(s, root, streaming);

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

    // QR codes. The tracker lives in the rig: it follows codes only while AR runs.
    auto& tracker = origin.CreateChild("QR Tracker").Add<QRHarbor::NewQRCodeTracker>();
    tracker.sizeDetermination = QRHarbor::SizeDeterminationMode::Fixed;
    tracker.codeWidth = 0.12f;
    tracker.stabilizeScanInterval = 0.1f;
    tracker.sourceCamera = &camera;
    tracker.anchorManager = &anchors;

    auto& contexts = root.CreateChild("ContextManager").Add<ContextManager>();
    contexts.UIShowExeptions = {{UIContextType::Document, UIContextType::Audio},
                                {UIContextType::QRCode, UIContextType::Audio}};
    auto& web = root.CreateChild("WebManager").Add<WebManager>();
    // The shell finds it through the registry.
    auto& powerSaving = root.CreateChild("PowerSaving").Add<PowerSavingManager>();
    powerSaving.ARManager = &manager;
    powerSaving.ContextManager = &contexts;

    auto& qrObject = root.CreateChild("QR");
    auto& qrContent = qrObject.Add<QRHarbor::QRContentManager>();
    qrContent.WebManager = &web;
    qrContent.ContentStreamingManager = &streaming;
    auto& qrManager = qrObject.Add<QRHarbor::QRManager>();
    qrManager.qrTracker = &tracker;
    qrManager.MainCamera = &camera;

    auto& modules = qrObject.CreateChild("Modules");
    auto& audioModule = modules.Add<QRHarbor::AudioModule>();
    auto& documentModule = modules.Add<QRHarbor::DocumentModule>();
    documentModule.contentStreamingManager = &streaming;
    documentModule.webManager = &web;
    documentModule.audioModule = &audioModule;
    audioModule.PowerSavingManager = &powerSaving;
    documentModule.PowerSavingManager = &powerSaving;
    auto& ghostModule = modules.Add<QRHarbor::GhostContentModule>();
    ghostModule.ghostTemplate = SceneTemplate("qr/ghost", kGhost);
    ghostModule.qrCodeTracker = &tracker;
    ghostModule.arCamera = &cameraObject;
    auto& unlockModule = modules.Add<QRHarbor::UnlockPreferenceModule>();
    auto& faceFilterModule = modules.Add<QRHarbor::FaceFilterOpenModule>();
    qrContent.modules = {&audioModule, &documentModule, &ghostModule, &unlockModule, &faceFilterModule};
    // The audio and ghost modules play through the registered commentary player.

    auto& deepLinks = qrObject.Add<QRHarbor::DeepLinkManager>();
    deepLinks.arManager = &manager;
    deepLinks.qrContentManager = &qrContent;
    // The developer code must not open through a link.
    deepLinks.blackList = {"dev/7f3a9c"};

    auto& devObject = root.CreateChild("DevMode");
    devObject.Add<DevModeManagerProvider>().devModePrefab = SceneTemplate("qr/devmode", kDevModePanel);
    auto& devMode = devObject.Add<DevModeManager>();
    devMode.qrContentManager = &qrContent;
    devMode.devModeQRCode = kDevModeCode;

    // The QR manager is reached through the instance manifest as well (_P).
    root.CreateChild("Singletons").Add<Kit::InstanceManagement::SingletonRegistry>().singletonsToRegister = {
        &qrManager};
}

}  // namespace AppScenes
