/*
 * Moves this object after a target and sizes its picture to match. Initialize wires up the target,
 * the rects, the picture and the smoothing; Update then sets visibility, picks a step factor,
 * interpolates the pose and copies the scale and size. _lastTargetPosition carries the target's
 * position from frame to frame, and _placedBefore makes the opening jump happen once.
 */
#include "app/ar/ImageTargetFaker.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

void ImageTargetFaker::VisitFields(eng::FieldVisitor& v) {
    v.Field(Target, "Target");
    v.Field(TargetRect, "TargetRect");
    v.Field(Image, "Image");
    v.Field(ImageRect, "ImageRect");
    v.Field(SmoothLevel, "SmoothLevel");
    v.Field(SmoothMultiplier, "SmoothMultiplier");
    v.Field(DoLerp, "DoLerp");
    Behaviour::VisitFields(v);
}

void ImageTargetFaker::Initialize(eng::SceneObject& imageTargetTransform,
                                  std::shared_ptr<const eng::Image> infoContentTexture) {
    Target = imageTargetTransform;
    // The size comes from the target's first child; without one the rect is null and Update leaves
    // the picture's size alone.
    TargetRect = imageTargetTransform.ChildCount() > 0
                     ? imageTargetTransform.Child(0).GetComponent<eng::RectTransform>()
                     : nullptr;
    if (auto* image = Image.Get()) {
        ImageRect = image->GetSceneObject().GetComponent<eng::RectTransform>();
        image->texture = std::move(infoContentTexture);
    }
    SmoothLevel = 8;
    SmoothMultiplier = 46;
}

void ImageTargetFaker::Update() {
    auto* target = Target.Get();
    // Done before the early return, so that a missing target also hides the picture.
    if (auto* image = Image.Get()) image->GetSceneObject().SetActive(target && target->ActiveInHierarchy());
    if (!target) return;

    auto& self = GetSceneObject().GetTransform();
    auto& goal = target->GetTransform();
    const eng::Vector3 goalPosition = goal.Position();
    if (!_placedBefore) {
        self.SetPositionAndRotation(goalPosition, goal.Rotation());
        _placedBefore = true;
        // Makes the target's movement zero on the first frame, as there is no earlier position to
        // measure from.
        _lastTargetPosition = goalPosition;
    }

    float f = 2;
    // Close by, a still target gives 0 and the follower holds its place. With a multiplier of 46,
    // a target moving 0.01 m gives 0.46, against the fixed 2 farther away.
    if (eng::Vector3::Distance(self.Position(), goalPosition) < kNearMetres)
        f = eng::Vector3::Distance(goalPosition, _lastTargetPosition) * SmoothMultiplier;
    _lastTargetPosition = goalPosition;

    const float dt = static_cast<float>(eng::Time::DeltaSeconds());
    // With SmoothLevel 8 and a 0.02 s frame, factor 2 closes 0.32 of the gap. The clamp makes a
    // long frame land on the target instead of passing it.
    const float t = DoLerp ? eng::Mathf::Clamp01(f * dt * static_cast<float>(SmoothLevel)) : 1.0f;
    self.SetPositionAndRotation(eng::Vector3::Lerp(self.Position(), goalPosition, t),
                                eng::Quaternion::Lerp(self.Rotation(), goal.Rotation(), t));
    self.localScale = goal.localScale;

    if (auto* imageRect = ImageRect.Get(); imageRect && TargetRect) {
        // The margin is added once per axis, so a 0.5 x 0.3 rect gives a 0.55 x 0.35 picture.
        eng::Vector2 size = TargetRect->Size() + eng::Vector2(0.05f, 0.05f);
        imageRect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Horizontal, size.x);
        imageRect->SetSizeWithCurrentAnchors(eng::RectTransform::Axis::Vertical, size.y);
    }
}
