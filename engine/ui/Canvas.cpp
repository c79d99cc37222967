/*
 * Answers questions about canvas nesting by walking up the parents on each call; nothing is cached
 * here, so moving an object needs no update.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/ComponentTypeCache.h"

namespace eng {

void Canvas::VisitFields(FieldVisitor& v) {
    v.Field(sortingOrder, "sortingOrder");
    Component::VisitFields(v);
}

bool Canvas::IsRootCanvas() const {
    for (auto* o = GetSceneObject().Parent(); o; o = o->Parent())
        if (ComponentTypeCache<Canvas>::Find(*o)) return false;
    return true;
}

// The walk goes on to the top without stopping at the first match, so the last canvas found, the
// topmost, wins.
Canvas& Canvas::RootCanvas() {
    Canvas* root = this;
    for (auto* o = GetSceneObject().Parent(); o; o = o->Parent())
        if (auto* c = o->GetComponent<Canvas>()) root = c;
    return *root;
}

bool Canvas::IsDrawn() const {
    if (!IsActiveAndEnabled()) return false;
    // One disabled canvas above is enough to hide this one.
    for (auto* o = GetSceneObject().Parent(); o; o = o->Parent())
        if (auto* c = o->GetComponent<Canvas>(); c && !c->IsEnabled()) return false;
    return true;
}

}  // namespace eng
