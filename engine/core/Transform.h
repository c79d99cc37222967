#pragma once
// The placement of a scene object in 3D: position, rotation and scale relative to its parent.
// Every scene object has one (SceneObject::GetTransform). World values are computed through the
// parents on demand; conventions as in engine/math (left-handed, y up, +z forward).

#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace eng {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& ownerIn) : owner(ownerIn) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 localPosition = Vector3::Zero;
    Quaternion localRotation = Quaternion::Identity;
    Vector3 localScale = Vector3::One;

    SceneObject& GetSceneObject() const { return owner; }
    // The parent's transform, or null at the root of a scene.
    Transform* Parent() const;

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    void SetPositionAndRotation(Vector3 world, Quaternion rotation);
    Vector3 LossyScale() const;
    Vector3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { localRotation = Quaternion::Euler(degrees); }
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }

    Vector3 Forward() const { return Rotation() * Vector3::Forward; }
    Vector3 Up() const { return Rotation() * Vector3::Up; }
    Vector3 Right() const { return Rotation() * Vector3::Right; }
    void SetForward(Vector3 forward) { SetRotation(Quaternion::LookRotation(forward)); }
    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::Up);
    void Rotate(Vector3 eulerDegrees);  // about the local axes
    void Translate(Vector3 localDelta);  // along the local axes

    Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(localPosition, localRotation, localScale); }
    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 local) const { return LocalToWorldMatrix().MultiplyPoint3x4(local); }
    Vector3 InverseTransformPoint(Vector3 world) const { return WorldToLocalMatrix().MultiplyPoint3x4(world); }
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(Rotation()) * world; }

private:
    SceneObject& owner;
};

}  // namespace eng
