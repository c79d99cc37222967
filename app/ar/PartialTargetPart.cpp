#include "app/ar/PartialTargetPart.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"

void PartialTargetPart::VisitFields(eng::FieldVisitor& v) {
    v.Field(targetID, "targetID");
    v.Field(Offset, "Offset");
    v.Field(Size, "Size");
    v.Field(Image, "Image");
    v.Field(TrackedSize, "TrackedSize");
    eng::Behaviour::VisitFields(v);
}

void PartialTargetPart::UpdateState(eng::ARTrackedImage& image) {
    if (image.trackingState == state) return;
    state = image.trackingState;
    if (state == eng::TrackingState::Tracking) {
        auto& self = GetSceneObject();
        self.SetParent(&image.GetSceneObject(), true);
        auto& t = self.GetTransform();
        t.localPosition = eng::Vector3::Zero;
        t.localRotation = eng::Quaternion::Identity;
        t.localScale = eng::Vector3::One;
        TrackedSize = image.size;
    }
    OnStateChange.Invoke();
}

eng::Vector3 PartialTargetPart::GetParentPosition() const {
    const auto& t = GetSceneObject().GetTransform();
    // TrackedSize / Size is the whole target's size as this part implies it.
    const eng::Vector3 toCentre{TrackedSize.x * -Offset.x / Size, 0, TrackedSize.y * -Offset.y / Size};
    return t.Position() + t.TransformDirection(toCentre);
}
