/*
 * Moves an object between a tracked parent, which it follows, and a static parent, where it is
 * held once the camera comes too close. Update first waits for the object to leave the world
 * origin, then on later frames compares its distance to arCamera with two limits.
 */
#include "app/ar/TrackedObject.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

void TrackedObject::VisitFields(eng::FieldVisitor& v) {
    v.Field(boundsCollider, "boundsCollider");
    v.Field(rendererBase, "rendererBase");
    v.Field(trackedParent, "trackedParent");
    v.Field(staticParent, "staticParent");
    v.Field(lastPosition, "lastPosition");
    eng::Behaviour::VisitFields(v);
}

void TrackedObject::Awake() {
    SetParentTransforms(nullptr, nullptr);
    lastPosition = GetSceneObject().GetTransform().Position();
}

void TrackedObject::Update() {
    if (!arCamera) return;
    auto& transform = GetSceneObject().GetTransform();
    const eng::Vector3 position = transform.Position();
    if (!positionEstablished) {
        if (position.SqrMagnitude() >= kEstablishedSqrDistance) {
            positionEstablished = true;
            positionEstablishedCallback.Invoke();
        }
        return;
    }
    const float distance = eng::Vector3::Distance(position, arCamera->GetSceneObject().GetTransform().Position());
    if (distance < kFreezeDistance) {
        // Restores the last position recorded from farther away before reparenting, which keeps
        // the world pose. Nothing in Update lifts the freeze again; that takes UnfreezePosition.
        transform.SetPosition(lastPosition);
        FreezePosition();
    } else if (distance > kRecordDistance) {
        lastPosition = position;
    }
}

void TrackedObject::ShowUI() {
    if (showUIEvent.Empty()) {
        eng::Log::Info("Show UI null");
        return;
    }
    showUIEvent.Invoke();
}

void TrackedObject::HideUI() {
    if (hideUIEvent.Empty()) {
        eng::Log::Info("HideUI null");
        return;
    }
    hideUIEvent.Invoke();
}

void TrackedObject::TurnOffRenderer() {
    if (auto* base = rendererBase.Get(); base && base->ActiveSelf()) base->SetActive(false);
}

void TrackedObject::TurnOnRenderer() {
    if (auto* base = rendererBase.Get(); base && !base->ActiveSelf()) base->SetActive(true);
}

void TrackedObject::FreezePosition() {
    auto& self = GetSceneObject();
    if (self.Parent() != staticParent.Get()) self.SetParent(staticParent.Get(), true);
}

// Unlike freezing, this drops the world pose and snaps the object onto the tracked parent; if it
// already hangs there, its local pose is left alone.
void TrackedObject::UnfreezePosition() {
    auto& self = GetSceneObject();
    if (self.Parent() == trackedParent.Get()) return;
    self.SetParent(trackedParent.Get(), true);
    self.GetTransform().localPosition = eng::Vector3::Zero;
    self.GetTransform().localRotation = eng::Quaternion::Identity;
}

// Null arguments fall back on the hierarchy: an object below Image, itself below Room, gets Image
// as tracked and Room as static parent. With no grandparent, staticParent keeps its value. While
// the object is frozen, a null tracked picks the static parent instead.
void TrackedObject::SetParentTransforms(eng::SceneObject* tracked, eng::SceneObject* fixed) {
    trackedParent = tracked ? tracked : GetSceneObject().Parent();
    if (fixed)
        staticParent = fixed;
    else if (auto* parent = trackedParent.Get(); parent && parent->Parent())
        staticParent = parent->Parent();
}

// A callback added after the position was established is not called for it.
void TrackedObject::SubscribeOnPositionEstablishedEvent(std::function<void()> callback) {
    positionEstablishedCallback.Add(std::move(callback));
}
