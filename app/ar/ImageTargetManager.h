#pragma once
// A minimal placer keyed by reference-picture name: one instance of each template, made inactive
// under this object and named after the template, is posed on the tracked picture of that name
// and shown while the picture is reported, hidden when it is removed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/xr/ARTrackedImageManager.h"

class ImageTargetManager : public eng::Behaviour {
public:
    // Where the templates are built, so that the descriptions they name resolve (the downloaded
    // content's library); a private, empty one when unset. Not owned.
    eng::PrefabLibrary* templateLibrary = nullptr;
    eng::Ref<eng::ARTrackedImageManager> arTrackedImageManager;
    std::vector<std::shared_ptr<eng::ObjectTemplate>> prefabs;
    std::map<std::string, eng::Ref<eng::SceneObject>> spawnedPrefabs;

    void VisitFields(eng::FieldVisitor& v) override;

    // A template's name: its root object's name, else its key.
    static std::string TemplateName(const eng::ObjectTemplate& source);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    eng::PrefabLibrary& Templates() { return templateLibrary ? *templateLibrary : templates; }
    void OnTrackedImagesChanged(const eng::ARTrackedImagesChangedEventArgs& args);
    void Place(const eng::ARTrackedImage& image);

    eng::PrefabLibrary templates;  // builds when no library is given
    eng::Ref<eng::ARTrackedImageManager> subscribedTo;
    eng::EventHandlerId handler = 0;
};
