#pragma once
// A developer component that tries the fixed cloud catalog end to end: on its first frame it
// loads the catalog, then the description under `key`, and places one copy of the object it
// describes into this component's scene.

#include <string>

#include "engine/content/ContentSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/PrefabLibrary.h"

class SimpleDownloader : public eng::Behaviour {
public:
    static constexpr const char* kDefaultKey = "SimpleDownloaderTest";

    std::string key = kDefaultKey;

    // The copy placed into the scene, once there is one.
    eng::SceneObject* Spawned() const { return spawned.Get(); }

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Download();
    void Place(const eng::LoadedAsset& loaded);

    eng::PrefabLibrary library;
    eng::Ref<eng::SceneObject> spawned;
    std::string heldKey;  // a load not yet given back
};
