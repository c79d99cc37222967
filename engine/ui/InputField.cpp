/*
 * Holds the text and the focus flag of a field and pushes the text to the label and the
 * placeholder. Typed text is appended and goes through SetText, which cuts it, drops it if nothing
 * changed, refreshes the display and then raises onValueChanged, so a listener finds the label
 * already up to date.
 */
#include "engine/ui/InputField.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/UnicodeText.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace eng {

void InputField::VisitFields(FieldVisitor& v) {
    v.Field(textComponent, "textComponent");
    v.Field(placeholder, "placeholder");
    v.Field(characterLimit, "characterLimit");
    v.Field(interactable, "interactable");
    Behaviour::VisitFields(v);
}

void InputField::Start() { Show(); }

void InputField::OnDisable() { focused = false; }

bool InputField::IsInteractable() const {
    return interactable && CanvasGroup::EffectiveInteractable(GetSceneObject());
}

void InputField::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) Select();
}

void InputField::Select() {
    if (IsActiveAndEnabled()) focused = true;
}

std::string InputField::Limited(std::string_view value) const {
    std::size_t limit = kMaxCharacters;
    // A limit of zero or below leaves kMaxCharacters in force, and a larger one cannot raise it.
    if (characterLimit > 0 && static_cast<std::size_t>(characterLimit) < limit)
        limit = static_cast<std::size_t>(characterLimit);
    // A byte count at or below the limit cannot hold more characters than that.
    if (value.size() <= limit) return std::string(value);
    std::string cut = UnicodeText::Truncate(value, limit);
    // More bytes than the limit may still be few enough characters: with a limit of 4, three
    // two-byte characters take 6 bytes, get past the shortcut above and come back whole, without a
    // warning.
    if (cut.size() < value.size())
        Log::Warning("[UI] Input field {}: a text of {} bytes cut to its limit of {} characters",
                     GetSceneObject().Name(), value.size(), limit);
    return cut;
}

void InputField::SetText(std::string_view value) {
    std::string next = Limited(value);
    // Compared after the cut, so typing into a full field raises no event.
    if (next == text) return;
    text = std::move(next);
    Show();
    onValueChanged.Invoke(text);
}

bool InputField::Type(std::string_view typed) {
    if (!focused || !IsActiveAndEnabled() || !IsInteractable()) return false;
    std::string joined = text;
    joined.append(typed);
    SetText(joined);
    return true;
}

void InputField::Submit() {
    // The handlers may clear the field: they get their own copy.
    const std::string submitted = text;
    onSubmit.Invoke(submitted);
}

void InputField::Show() {
    if (auto* shown = textComponent.Get()) shown->text = text;
    if (auto* hint = placeholder.Get()) hint->GetSceneObject().SetActive(text.empty());
}

}  // namespace eng
