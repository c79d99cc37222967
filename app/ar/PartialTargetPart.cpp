/*
 * Ties a part to the image the tracker reports for it and works out from that where the whole
 * target's centre lies. UpdateState takes over the state and size, and GetParentPosition turns
 * them into the centre, both for PartialTarget and for the debug drawing in Update.
 */
#include "app/ar/PartialTargetPart.h"

#include "app/ar/TargetDebug.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/render/DebugDraw.h"

void PartialTargetPart::VisitFields(eng::FieldVisitor& v) {
    v.Field(targetID, "targetID");
    v.Field(Offset, "Offset");
    v.Field(Size, "Size");
    v.Field(Image, "Image");
    v.Field(TrackedSize, "TrackedSize");
    eng::Behaviour::VisitFields(v);
}

void PartialTargetPart::UpdateState(eng::ARTrackedImage& image) {
    // An unchanged state ends here, so TrackedSize is refreshed only on entering full tracking,
    // not while it lasts.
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
    // Raised last, because PartialTarget reads the part's pose and TrackedSize in its handler.
    OnStateChange.Invoke();
}

// Size must not be 0. With TrackedSize.x 0.5, Size 0.5 and Offset.x 0.25 the whole is 1 m wide and
// its centre lies 0.25 m towards the part's negative x.
eng::Vector3 PartialTargetPart::GetParentPosition() const {
    const auto& t = GetSceneObject().GetTransform();
    // TrackedSize / Size is the whole target's size as this part implies it.
    const eng::Vector3 toCentre{TrackedSize.x * -Offset.x / Size, 0, TrackedSize.y * -Offset.y / Size};
    return t.Position() + t.TransformDirection(toCentre);
}

void PartialTargetPart::Update() {
    if (state != eng::TrackingState::Tracking || !TargetDebug::DebugMode) return;
    auto& draw = eng::DebugDraw::Get();
    eng::DebugDraw::LineWidthScope width(draw, 3);
    const auto& t = GetSceneObject().GetTransform();
    const eng::Vector3 centre = GetParentPosition();
    draw.WireRect(centre, t.Rotation(), TrackedSize / Size, eng::Color(1, 0.92156863f, 0.015686275f, 1));
    if (const auto* parent = t.Parent()) draw.Line(centre, parent->Position(), eng::Color(0, 1, 1, 1));
    draw.Cross(centre, eng::Color(1, 0, 0, 1));
}
