#include "app/scenes/AppScenes.h"

#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "app/startup/DependencyFiller.h"

namespace AppScenes {

void Register(eng::SceneManager& scenes) {
    // The start scene stays loaded for the whole run; the systems of start-up join it as they come.
    scenes.Define(kStart, [](eng::SceneBuilder& s) {
        auto& root = s.Object("Init");
        root.Add<DependencyFiller>().SCOPE = kStart;
    });
}

}  // namespace AppScenes
