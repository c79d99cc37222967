#include "app/scenes/AppScenes.h"

#include "engine/core/SceneManager.h"

namespace AppScenes {

void Register(eng::SceneManager& scenes) {
    scenes.Define(kStart, BuildStartScene);
    scenes.Define(kUI, BuildUIScene);
    scenes.Define(kMain, BuildMainScene);
    scenes.Define(kMap, BuildMapScene);
}

}  // namespace AppScenes
