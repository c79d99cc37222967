#pragma once
// A one-line text field: the text the visitor typed, shown by a Text child (the screen renderer
// draws that one), with an optional placeholder shown while the field is empty.
//
// - `characterLimit` (code points, 0 = none): longer text, set or typed or pasted, is cut at a
//   character boundary, with a log line naming the field and both lengths.
// - A tap selects the field; typing (Type, from the host's keyboard or a test) only reaches a
//   selected field; Submit raises onSubmit with the text, as the keyboard's return key does.
// - SetText changes the text from code whether or not the field is selected.
//
//   auto& field = object.Add<eng::InputField>();
//   field.textComponent = &label;
//   field.characterLimit = 256;
//   field.onSubmit.Add(field, [](const std::string& text) { ... });

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Text;

class InputField final : public Behaviour, public IPointerClickHandler {
public:
    // Above this every field cuts, whatever its own limit says: a text field is never a document.
    static constexpr std::size_t kMaxCharacters = 16 * 1024;

    Ref<Text> textComponent;
    Ref<Text> placeholder;
    int characterLimit = 0;
    bool interactable = true;

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onSubmit;

    const std::string& GetText() const { return text; }
    // Replaces the text (cut to the limit); raises onValueChanged when it changed.
    void SetText(std::string_view value);
    // Appends at the end of a selected field (cut to the limit); false when the field is not
    // selected or not interactable, and nothing changes.
    bool Type(std::string_view typed);
    // Raises onSubmit with the current text (the return key).
    void Submit();
    void Clear() { SetText(""); }

    bool IsFocused() const { return focused; }
    void Select();
    void DeactivateInputField() { focused = false; }

    bool IsInteractable() const;
    void OnPointerClick(PointerEventData& data) override;

    void VisitFields(FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDisable() override;

private:
    void Show();
    std::string Limited(std::string_view value) const;

    std::string text;
    bool focused = false;
};

}  // namespace eng
