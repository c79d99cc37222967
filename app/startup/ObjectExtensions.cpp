/*
 * Sets the layer of one scene object, or of an object and its hierarchy by visiting each.
 */
#include "app/startup/ObjectExtensions.h"

namespace Tools::Extensions {

void SetLayer(eng::SceneObject& object, int layer) { object.SetLayer(layer); }

void SetLayerRecursively(eng::SceneObject& object, int layer) {
    object.ForEachInHierarchy([layer](eng::SceneObject& o) { o.SetLayer(layer); }, true);
}

}  // namespace Tools::Extensions
