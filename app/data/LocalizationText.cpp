/*
 * Keeps a text element in step with the kit's translation manager. Enabling subscribes to language
 * changes, and UpdateText does the work each time: it looks up the key, sets the text, rebuilds
 * the layout and raises OnApply. A short sequence raises OnApply once more for listeners that need
 * the final size. Without a manager at enabling, the component stays unsubscribed until it is
 * enabled again.
 */
#include "app/data/LocalizationText.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/data/LocalizationManager.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

namespace {

// True for an empty text as well. The unsigned char parameter matters, since isspace is undefined
// for negative values such as the bytes of UTF-8 letters.
bool IsAllSpace(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void LocalizationText::VisitFields(eng::FieldVisitor& v) {
    v.Field(key, "key");
    v.Field(text, "text");
    Behaviour::VisitFields(v);
}

void LocalizationText::OnEnable() {
    auto* manager = LocalizationManager::Instance.Get();
    if (!manager) {
        eng::Log::Warning("[TRANS] No translation manager for the text {}", GetSceneObject().Name());
        return;
    }
    subscription = manager->OnLanguageChanged.Add(*this, [this] { UpdateText(); });
    subscribed = true;
    // Catches up with a language chosen before this text was enabled; otherwise the next change
    // event fills it.
    if (manager->HasLanguage) UpdateText();
}

void LocalizationText::OnDisable() {
    // Enabling without a manager leaves no subscription to remove.
    if (!subscribed) return;
    if (auto* manager = LocalizationManager::Instance.Get()) manager->OnLanguageChanged.Remove(subscription);
    subscribed = false;
}

void LocalizationText::UpdateText() {
    if (!IsAlive()) return;
    auto* manager = LocalizationManager::Instance.Get();
    if (!manager) return;
    if (!initialized) {
        // Looked up only once, and only if no element was assigned; an assigned one may sit on
        // another object.
        if (!text) text = GetComponent<eng::Text>();
        initialized = true;
    }
    auto translation = manager->GetTranslation(key);
    std::string shown;
    if (translation) {
        shown = *translation;
        ScheduleSizeSettled();
    } else {
        // Reached only for a stored null. A key that no package has comes back from GetTranslation
        // as marked text and counts as found.
        shown = "<color=#f0f>\"" + (IsAllSpace(key) ? std::string("<none>") : key) + "\"</color>";
        eng::Log::Info("[TRANS] - missing key / language - {} ({})", key, GetSceneObject().Name());
    }
    if (auto* element = text.Get()) {
        element->text = shown;
    } else {
        eng::Log::Warning("[TRANS] The text {} has no text element for {}", GetSceneObject().Name(), key);
    }
    // Done before OnApply so that its handlers measure the layout of the new text.
    if (auto* rect = GetComponent<eng::RectTransform>()) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
    OnApply.Invoke();
}

void LocalizationText::ChangeTextKey(const std::string& newKey) {
    try {
        key = newKey;
        UpdateText();
        // Also covers a key without a translation, for which UpdateText schedules nothing.
        ScheduleSizeSettled();
    } catch (const std::exception& e) {
        eng::Log::Error("UpdateText error. \nKey: {}\nGO: {}\nException: {}\n", newKey, GetSceneObject().Name(),
                        e.what());
    }
}

void LocalizationText::ScheduleSizeSettled() { StartSequence(SizeSettled()); }

eng::Sequence LocalizationText::SizeSettled() {
    co_await eng::Seconds(kSizeSettledSeconds);
    OnApply.Invoke();
}

}  // namespace Kit::UI
