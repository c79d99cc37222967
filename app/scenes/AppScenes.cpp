/*
 * Registers the app's content types, then ties each scene name to the builder function that fills
 * that scene.
 */
#include "app/scenes/AppScenes.h"

#include "app/GuideApp.h"
#include "engine/core/SceneManager.h"

namespace AppScenes {

void Register(eng::SceneManager& scenes) {
    guide::RegisterContentTypes();
    scenes.Define(kStart, BuildStartScene);
    scenes.Define(kUI, BuildUIScene);
    scenes.Define(kMain, BuildMainScene);
    scenes.Define(kMap, BuildMapScene);
}

}  // namespace AppScenes
