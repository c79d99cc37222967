#pragma once
// Switches the AR rig on and off, knows whether AR is ready (Initialized), and after switching on
// hands the current content's image targets to the content manager.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARCameraManager.h"
#include "engine/xr/ARSession.h"
#include "engine/xr/ARTrackedImageManager.h"

class ARContentManager;
class ContentStreamingManager;

class ARManager : public eng::Behaviour {
public:
    static eng::Ref<ARManager> Instance;

    eng::Ref<eng::SceneObject> xrOrigin;
    eng::Ref<eng::ARCameraManager> arCameraManager;
    eng::Ref<eng::ARAnchorManager> arAnchorManager;
    eng::Ref<eng::ARTrackedImageManager> arTrackedImageManager;
    eng::Ref<::ARContentManager> arContentManager;
    eng::Ref<eng::ARSession> arSession;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;
    // The AR rig: active exactly while AR runs.
    eng::Ref<eng::SceneObject> arRoot;
    // The development editor's stand-in rig, switched with arRoot; a device or desktop build has
    // none.
    eng::Ref<eng::SceneObject> pcAR;
    // The AR camera's object; other parts read its position as the viewer's.
    eng::Ref<eng::SceneObject> cameraTransform;
    eng::Event<> OnARInitialized;
    eng::Event<> OnCameraToggled;  // for status displays; never raised here

    eng::ARSession* ARSession() const { return arSession.Get(); }
    bool Initialized() const { return initialized; }
    void SetInitialized(bool value) { initialized = value; }

    void VisitFields(eng::FieldVisitor& v) override;

    void InitializeAR(bool setupImages);
    void StopAR();
    void ToggleAR();

protected:
    void Awake() override;

private:
    eng::Sequence AddImagesDelayed();

    bool initialized = false;
    eng::SequenceHandle addImages;
};
