// The AR scene "Main": for now the content downloader of the AR content root; the AR session,
// the QR tracker, the experiences and the capture join it with their issues.

#include "app/content/ContentStreamingManager.h"
#include "app/scenes/AppScenes.h"
#include "app/foundation/DependencyFiller.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace AppScenes {

void BuildMainScene(eng::SceneBuilder& s) {
    auto& root = s.Object("AR");
    root.Add<DependencyFiller>().SCOPE = kMain;
    root.Add<ContentStreamingManager>().arContentReference = kArContentKey;
}

void BuildMapScene(eng::SceneBuilder& s) {
    auto& root = s.Object("MapRoot");
    root.Add<DependencyFiller>().SCOPE = kMap;
}

}  // namespace AppScenes
