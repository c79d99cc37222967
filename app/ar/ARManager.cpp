/*
 * InitializeAR switches the rig on and, if images are wanted, starts a sequence that waits a
 * second and passes the current content's targets to ARContentManager. Without images the ready
 * flag is set at once; with them it is set by the callback that follows the last image job. StopAR
 * clears the flag, and ToggleAR decides by it.
 */
#include "app/ar/ARManager.h"

#include "app/ar/ARContentManager.h"
#include "app/ar/ContentInfo.h"
#include "app/content/ContentStreamingManager.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

eng::Ref<ARManager> ARManager::Instance;

void ARManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(xrOrigin, "xrOrigin");
    v.Field(arCameraManager, "arCameraManager");
    v.Field(arAnchorManager, "arAnchorManager");
    v.Field(arTrackedImageManager, "arTrackedImageManager");
    v.Field(arContentManager, "arContentManager");
    v.Field(arSession, "arSession");
    v.TryInject(ContentStreamingManager, "ContentStreamingManager");
    v.Field(arRoot, "arRoot");
    v.Field(pcAR, "pcAR");
    v.Field(cameraTransform, "cameraTransform");
    eng::Behaviour::VisitFields(v);
}

void ARManager::Awake() {
    Instance = this;
    DI::Resolve(*this);
}

void ARManager::InitializeAR(bool setupImages) {
    if (auto* rig = pcAR.Get()) rig->SetActive(true);
    if (auto* rig = arRoot.Get()) rig->SetActive(true);
    // Listeners run with the rig already active but, on a first start, with Initialized() still
    // false.
    OnARInitialized.Invoke();
    if (!setupImages) {
        initialized = true;
        return;
    }
    // A second call within the waiting second replaces the first sequence, so the targets are
    // handed over once.
    if (addImages) StopSequence(addImages);
    addImages = StartSequence(AddImagesDelayed());
}

eng::Sequence ARManager::AddImagesDelayed() {
    co_await eng::Seconds(1);
    addImages = {};
    auto* content = arContentManager.Get();
    auto* streaming = ContentStreamingManager.Get();
    if (!content || !streaming || !streaming->CurrentInfo()) {
        eng::Log::Error("[ARManager] The image targets cannot be set up: there is no downloaded content");
        co_return;
    }
    // A copy of the list: the current content may be replaced while the targets are added.
    auto targets = streaming->CurrentInfo()->ImageTargets;
    // The callback comes frames later, when this manager may be gone, so it holds a Ref and tests
    // it.
    eng::Ref<ARManager> self(this);
    content->SetImageTargets(targets, [self] {
        if (auto* m = self.Get()) m->initialized = true;
    });
}

void ARManager::StopAR() {
    if (auto* rig = pcAR.Get()) rig->SetActive(false);
    if (auto* rig = arRoot.Get()) rig->SetActive(false);
    initialized = false;
}

void ARManager::ToggleAR() {
    if (initialized)
        StopAR();
    else
        InitializeAR(true);
}
