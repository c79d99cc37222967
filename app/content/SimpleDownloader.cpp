/*
 * Runs a chain of asynchronous steps: load the catalog, load the bytes under the key, then have
 * the prefab library build an object from them in this component's scene. Each step starts from
 * the completion of the one before, so a failure logs and ends the chain. A successful load is
 * held under its key until OnDestroy gives it back.
 */
#include "app/content/SimpleDownloader.h"

#include <memory>

#include "app/content/AddressablesDownloadAPI.h"
#include "engine/content/ContentResourceResolver.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

void SimpleDownloader::VisitFields(eng::FieldVisitor& v) {
    v.Field(key, "key");
    eng::Behaviour::VisitFields(v);
}

void SimpleDownloader::Start() {
    AddressablesDownloadAPI::Initialize().OnCompleted(*this, [this](const eng::CatalogOperation&) {
        if (!AddressablesDownloadAPI::addressesLoaded()) {
            eng::Log::Warning("[SimpleDownloader] The catalog did not load; nothing is downloaded");
            return;
        }
        Download();
    });
}

void SimpleDownloader::Download() {
    eng::Log::Info("[SimpleDownloader] Downloading {}", key);
    AddressablesDownloadAPI::DownloadContent(key).OnCompleted(*this, [this](const eng::AssetOperation& done) {
        if (!done.Succeeded()) {
            eng::Log::Error("[SimpleDownloader] {} did not download: {}", key, done.Error());
            return;
        }
        // Recorded before Place, so OnDestroy releases the load even when nothing could be built
        // from it.
        heldKey = done.Result()->key;
        Place(*done.Result());
    });
}

void SimpleDownloader::Place(const eng::LoadedAsset& loaded) {
    // The null test must come first, because Add takes the dereferenced bytes.
    if (!loaded.bytes || !library.Add(loaded.key, *loaded.bytes)) {
        eng::Log::Error("[SimpleDownloader] {} is no object description", loaded.key);
        return;
    }
    library.SetResourceResolver(std::make_shared<eng::ContentResourceResolver>(eng::ContentSystem::Get()));
    eng::Scene* scene = GetSceneObject().GetScene();
    if (!scene) return;
    auto built = library.Instantiate(loaded.key, *scene);
    if (!built.root) {
        eng::Log::Error("[SimpleDownloader] {} describes no object to place", loaded.key);
        return;
    }
    spawned = built.root;
    eng::Log::Info("[SimpleDownloader] Placed {} into the scene", built.root->Name());
}

void SimpleDownloader::OnDestroy() {
    // An empty key means no load succeeded. The engine test comes before Get because teardown may
    // run when no engine is current.
    if (!heldKey.empty() && eng::Engine::HasCurrent()) eng::ContentSystem::Get().Release(heldKey);
    heldKey.clear();
}
