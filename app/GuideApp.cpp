/*
 * Binds the names used in content descriptions to the C++ classes built for them, with one
 * registry call for data assets and another for scene components.
 */
#include "app/GuideApp.h"

#include "app/ar/ContentInfo.h"
#include "app/ar/ImageTargetInfo.h"
#include "app/ar/ObjectTargetInfo.h"
#include "app/ar/RoomManifest.h"
#include "app/ar/TrackedObject.h"
#include "app/device/AudioManager.h"
#include "app/device/AudioPlayer.h"
#include "app/startup/CloseDevMode.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/BoxCollider.h"
#include "engine/prefab/TypeRegistry.h"

namespace guide {

void RegisterContentTypes() {
    // The string is the lookup key: if a class is renamed, its string must stay, or existing
    // descriptions stop matching.
    eng::TypeRegistry::RegisterAsset<ContentInfo>("ContentInfo");
    eng::TypeRegistry::RegisterAsset<ImageTargetInfo>("ImageTargetInfo");
    eng::TypeRegistry::RegisterAsset<ObjectTargetInfo>("ObjectTargetInfo");
    eng::TypeRegistry::RegisterAsset<RoomManifest>("RoomManifest");
    // AddImage in ARContentManager looks for this component on the root of built content and
    // rejects content without it.
    eng::TypeRegistry::RegisterComponent<TrackedObject>("TrackedObject");
    eng::TypeRegistry::RegisterComponent<eng::BoxCollider>("BoxCollider");
    eng::TypeRegistry::RegisterComponent<eng::AudioSource>("AudioSource");
    eng::TypeRegistry::RegisterComponent<AudioPlayer>("AudioPlayer");
    eng::TypeRegistry::RegisterComponent<AudioManager>("AudioManager");
    eng::TypeRegistry::RegisterComponent<CloseDevMode>("CloseDevMode");
}

}  // namespace guide
