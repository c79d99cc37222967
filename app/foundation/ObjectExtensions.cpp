/*
 * Thin wrappers over the scene object's own calls; the recursive layer change walks the whole
 * branch, its final true argument taking in inactive objects.
 */
#include "app/foundation/ObjectExtensions.h"

#include "engine/ui/RectTransform.h"

namespace Tools::Extensions {

eng::RectTransform* RectTransform(const eng::SceneObject& object) { return object.GetComponent<eng::RectTransform>(); }

void SetLayer(eng::SceneObject& object, int layer) { object.SetLayer(layer); }

void SetLayerRecursively(eng::SceneObject& object, int layer) {
    object.ForEachInHierarchy([layer](eng::SceneObject& o) { o.SetLayer(layer); }, true);
}

}  // namespace Tools::Extensions
