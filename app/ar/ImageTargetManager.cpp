/*
 * Builds a hidden instance of each usable template on waking, then poses, shows or hides it as
 * tracked pictures are reported. spawnedPrefabs joins the two halves: Awake fills it by template
 * name and the change handler searches it by reference-picture name, so the two names must match
 * exactly. OnEnable subscribes the handler and OnDisable removes it.
 */
#include "app/ar/ImageTargetManager.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/ARTrackedImage.h"

void ImageTargetManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(arTrackedImageManager, "arTrackedImageManager");
    v.Field(prefabs, "prefabs");
    Behaviour::VisitFields(v);
}

std::string ImageTargetManager::TemplateName(const eng::ObjectTemplate& source) {
    const auto& root = source.Root();
    // A root name that is missing and one that is empty both fall back to the key.
    if (root && root->name && !root->name->empty()) return *root->name;
    return source.Key();
}

void ImageTargetManager::Awake() {
    for (auto& source : prefabs) {
        if (!source) continue;
        std::string name = TemplateName(*source);
        // The first template keeps the name and later ones are not built, since a picture name can
        // lead to one instance only.
        if (spawnedPrefabs.count(name)) {
            eng::Log::Warning("[ImageTargets] A second template named \"{}\" is left out", name);
            continue;
        }
        auto built = Templates().Instantiate(source, GetSceneObject());
        if (!built.root) continue;
        // Keeps the object's name equal to its map key, also when that name came from the
        // template's key.
        built.root->SetName(name);
        built.root->SetActive(false);
        spawnedPrefabs.emplace(name, built.root);
    }
}

void ImageTargetManager::OnEnable() {
    auto* manager = arTrackedImageManager.Get();
    if (!manager) return;
    // The manager field is public and may be reassigned while enabled, so the one holding the
    // handler is remembered for removal.
    subscribedTo = manager;
    handler = manager->trackedImagesChanged.Add(
        *this, [this](const eng::ARTrackedImagesChangedEventArgs& args) { OnTrackedImagesChanged(args); });
}

void ImageTargetManager::OnDisable() {
    if (auto* manager = subscribedTo.Get()) manager->trackedImagesChanged.Remove(handler);
    subscribedTo.Reset();
}

void ImageTargetManager::Place(const eng::ARTrackedImage& image) {
    auto it = spawnedPrefabs.find(image.referenceImageName);
    if (it == spawnedPrefabs.end()) return;
    auto* placed = it->second.Get();
    if (!placed) return;
    auto& t = image.GetSceneObject().GetTransform();
    // Posed before it is activated, so that it does not show at its old place. Its scale is left
    // as built.
    placed->GetTransform().SetPositionAndRotation(t.Position(), t.Rotation());
    placed->SetActive(true);
}

void ImageTargetManager::OnTrackedImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args) {
    // Added and updated pictures are treated alike and their tracking state is not looked at, so a
    // poorly tracked picture still shows its content.
    for (auto& ref : args.added)
        if (auto* image = ref.Get()) Place(*image);
    for (auto& ref : args.updated)
        if (auto* image = ref.Get()) Place(*image);
    for (auto& ref : args.removed) {
        // A removed trackable whose object is gone already cannot be named: its instance stays as it is.
        auto* image = ref.Get();
        if (!image) continue;
        auto it = spawnedPrefabs.find(image->referenceImageName);
        if (it != spawnedPrefabs.end())
            if (auto* placed = it->second.Get()) placed->SetActive(false);
    }
}
