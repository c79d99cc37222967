/*
 * Converts between local and world placement by walking up the parents. Only local values are
 * stored, so a world read costs more the deeper the object is, and world setters solve for the
 * local value.
 */
#include "engine/core/Transform.h"

#include "engine/core/SceneObject.h"

namespace eng {

Transform* Transform::Parent() const {
    SceneObject* parent = owner.Parent();
    return parent ? &parent->GetTransform() : nullptr;
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    Matrix4x4 m = LocalMatrix();
    // Each parent's matrix goes on the left, so a point passes through the nearest parent first.
    for (Transform* p = Parent(); p; p = p->Parent()) m = p->LocalMatrix() * m;
    return m;
}

Vector3 Transform::Position() const {
    Transform* parent = Parent();
    return parent ? parent->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vector3 world) {
    Transform* parent = Parent();
    // With an unrotated parent at x 10 and scale 2, world x 16 becomes local x 3.
    localPosition = parent ? parent->InverseTransformPoint(world) : world;
}

Quaternion Transform::Rotation() const {
    Quaternion q = localRotation;
    for (Transform* p = Parent(); p; p = p->Parent()) q = p->localRotation * q;
    return q;
}

void Transform::SetRotation(Quaternion world) {
    Transform* parent = Parent();
    // World rotation is parent times local, so the parent's inverse is applied on the left.
    localRotation = parent ? Quaternion::Inverse(parent->Rotation()) * world : world;
}

void Transform::SetPositionAndRotation(Vector3 world, Quaternion rotation) {
    SetPosition(world);
    SetRotation(rotation);
}

Vector3 Transform::LossyScale() const { return LocalToWorldMatrix().GetLossyScale(); }

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
    SetRotation(Quaternion::LookRotation(worldTarget - Position(), worldUp));
}

void Transform::Rotate(Vector3 eulerDegrees) { localRotation = localRotation * Quaternion::Euler(eulerDegrees); }

void Transform::Translate(Vector3 localDelta) { localPosition = localPosition + localRotation * localDelta; }

}  // namespace eng
