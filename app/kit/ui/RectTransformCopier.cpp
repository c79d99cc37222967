/*
 * Moves a rectangle into another one and lines it up there, once, in Awake. Every check that can
 * fail comes before the placement is written, so a failed setup leaves pivot, transform and
 * offsets as they were.
 */
#include "app/kit/ui/RectTransformCopier.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

void RectTransformCopier::VisitFields(eng::FieldVisitor& v) {
    v.Field(Parent, "Parent");
    v.Field(DisplayName, "DisplayName");
    eng::Behaviour::VisitFields(v);
}

void RectTransformCopier::Awake() {
    if (!Parent) {
        eng::Log::Warning(kNoParent);
        return;
    }
    auto* rect = GetComponent<eng::RectTransform>();
    if (!rect) {
        eng::Log::Error("[UI] RectTransformCopier on {} has no rectangle of its own", GetSceneObject().Name());
        return;
    }
    if (rect == Parent.Get()) {
        eng::Log::Error("[UI] RectTransformCopier on {} cannot fill itself", GetSceneObject().Name());
        return;
    }
    eng::SceneObject& self = GetSceneObject();
    self.SetParent(&Parent->GetSceneObject(), false);
    // The move is confirmed by reading the parent back, since a refused one would otherwise go
    // unnoticed and the offsets would apply to the wrong parent.
    if (self.Parent() != &Parent->GetSceneObject()) {
        eng::Log::Error("[UI] RectTransformCopier on {} cannot move under its own child {}", self.Name(),
                        Parent->GetSceneObject().Name());
        return;
    }
    rect->pivot = Parent->pivot;
    eng::Transform& transform = self.GetTransform();
    transform.localPosition = eng::Vector3::Zero;
    transform.localRotation = eng::Quaternion::Identity;
    transform.localScale = eng::Vector3::One;
    // Offsets are distances from the anchors: anchors stretched over the whole parent make it fill
    // Parent.
    rect->SetOffsetMin(eng::Vector2(0, 0));
    rect->SetOffsetMax(eng::Vector2(0, 0));
}

}  // namespace Kit::UI
