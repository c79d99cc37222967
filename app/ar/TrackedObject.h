#pragma once
// The root of every image target's content: where the content hangs (the moving tracked image or
// a parent that stays put), when its renderers may come on (once it has left the origin), and its
// UI. The content manager drives it.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"

class TrackedObject : public eng::Behaviour {
public:
    // Closer to the camera than this, the content is put back and frozen; farther than the
    // record distance, its position is remembered as good.
    static constexpr float kFreezeDistance = 0.05f;
    static constexpr float kRecordDistance = 0.2f;
    // Squared distance from the origin from which a position counts as established: 1e-10 as
    // single-precision comparisons of positions have it.
    static constexpr float kEstablishedSqrDistance = 9.9999994e-11f;

    eng::Ref<eng::BoxCollider> boundsCollider;
    // Handlers the content's own components add (its UI panels).
    eng::Event<> showUIEvent;
    eng::Event<> hideUIEvent;
    eng::Ref<eng::SceneObject> rendererBase;
    eng::Ref<eng::SceneObject> trackedParent;
    eng::Ref<eng::SceneObject> staticParent;
    eng::Ref<eng::Camera> arCamera;
    eng::Vector3 lastPosition;
    eng::Event<> positionEstablishedCallback;
    bool positionEstablished = false;

    void VisitFields(eng::FieldVisitor& v) override;

    void SetCamera(eng::Camera* cam) { arCamera = cam; }
    void ShowUI();
    void HideUI();
    void TurnOffRenderer();
    void TurnOnRenderer();
    void FreezePosition();
    void UnfreezePosition();
    // Null `tracked`: the current parent; null `fixed`: the tracked parent's parent when it has
    // one, else the previous value.
    void SetParentTransforms(eng::SceneObject* tracked, eng::SceneObject* fixed);
    void SubscribeOnPositionEstablishedEvent(std::function<void()> callback);

protected:
    void Awake() override;
    void Update() override;
};
