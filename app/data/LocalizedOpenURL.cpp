/*
 * Holds the link for a control and refreshes it when the kit's language changes. The first
 * enabling that finds a manager subscribes, and OpenURL later uses whatever UpdateLink stored
 * last.
 */
#include "app/data/LocalizedOpenURL.h"

#include "app/data/LocalizationManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"

namespace Kit::UI {

void LocalizedOpenURL::VisitFields(eng::FieldVisitor& v) {
    v.Field(Key, "Key");
    Behaviour::VisitFields(v);
}

void LocalizedOpenURL::OnEnable() {
    auto* manager = LocalizationManager::Instance.Get();
    if (!manager) {
        eng::Log::Warning("[TRANS] No translation manager for the link {}", GetSceneObject().Name());
        return;
    }
    // The handler is never removed on disabling, so enabling again must not add a second one.
    if (initialized) {
        UpdateLink();
        return;
    }
    initialized = true;
    manager->OnLanguageChanged.Add(*this, [this] { UpdateLink(); });
    if (manager->HasLanguage) UpdateLink();
}

void LocalizedOpenURL::UpdateLink() {
    // A stored null becomes an empty link; without a manager the previous link stays.
    if (auto* manager = LocalizationManager::Instance.Get()) localizedLink = manager->GetTranslation(Key).value_or("");
}

void LocalizedOpenURL::OpenURL() { eng::NativeServices::Get().Urls().Open(localizedLink); }

}  // namespace Kit::UI
