/*
 * Combines the settings of the canvas groups on an object and its ancestors, walking the parents
 * afresh on each query.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"

namespace eng {

namespace {
// Starts at the object itself and visits each enabled group, including several on one object;
// disabled groups have no influence.
template <class F>
void ForEachGroupUp(const SceneObject& object, F&& visit) {
    for (const SceneObject* o = &object; o; o = o->Parent())
        for (auto* group : o->GetComponents<CanvasGroup>())
            if (group->IsEnabled()) visit(*group);
}
}  // namespace

void CanvasGroup::VisitFields(FieldVisitor& v) {
    v.Field(alpha, "alpha");
    v.Field(interactable, "interactable");
    v.Field(blocksRaycasts, "blocksRaycasts");
    Component::VisitFields(v);
}

// Alphas multiply, so 0.5 inside 0.5 gives 0.25; without groups the result is 1.
float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float a = 1.0f;
    ForEachGroupUp(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

// One group that is switched off decides the result, and a group further down cannot switch it
// back on.
bool CanvasGroup::EffectiveInteractable(const SceneObject& object) {
    bool on = true;
    ForEachGroupUp(object, [&](const CanvasGroup& g) { on = on && g.interactable; });
    return on;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const SceneObject& object) {
    bool on = true;
    ForEachGroupUp(object, [&](const CanvasGroup& g) { on = on && g.blocksRaycasts; });
    return on;
}

}  // namespace eng
