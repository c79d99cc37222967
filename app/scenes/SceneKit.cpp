/*
 * Builds UI objects as children of a given parent, with their components already wired, so that
 * scene code sets only what differs. Every builder starts from UiObject, which stretches the new
 * object over its parent; a caller narrows the anchors afterwards. Buttons contain a label made by
 * AddLabel, and the references returned let the caller restyle or move the result.
 */
#include "app/scenes/SceneKit.h"

#include "app/kit/ui/Page.h"
#include "app/scenes/UiStyle.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace SceneKit {

eng::SceneObject& UiObject(eng::SceneObject& parent, const std::string& name) {
    auto& object = parent.CreateChild(name);
    auto& rect = object.Add<eng::RectTransform>();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.sizeDelta = {0, 0};
    return object;
}

Kit::UI::Page& AddPage(eng::SceneObject& parent, const std::string& name, bool shown) {
    auto& object = UiObject(parent, name);
    auto& group = object.Add<eng::CanvasGroup>();
    auto& page = object.Add<Kit::UI::Page>();
    // Set in the scene data too, so that a page can fade before its own start.
    page.canvasGroup = &group;
    page.IsHiddenOnStart = !shown;
    return page;
}

eng::Text& AddLabel(eng::SceneObject& parent, const std::string& name, const std::string& table,
                    const std::string& entry) {
    auto& object = UiObject(parent, name);
    auto& text = object.Add<eng::Text>();
    UiStyle::Style(text, UiStyle::kBodySize, UiStyle::kInk, eng::TextAnchor::MiddleCenter);
    text.raycastTarget = false;
    auto& localized = object.Add<eng::LocalizeStringEvent>();
    // The callback holds a Ref and tests it, so an update that comes after the text is gone does
    // nothing. It is added before the table and entry are set, so that no update those calls cause
    // is missed.
    eng::Ref<eng::Text> target(&text);
    localized.OnUpdateString.Add(text, [target](const std::string& value) {
        if (auto* t = target.Get()) t->text = value;
    });
    localized.SetTable(table);
    localized.SetEntry(entry);
    return text;
}

eng::Button& AddButton(eng::SceneObject& parent, const std::string& name, int row, const std::string& table,
                       const std::string& entry, std::function<void()> onClick) {
    auto& object = UiObject(parent, name);
    auto& rect = *object.GetComponent<eng::RectTransform>();
    // Rows are 0.12 apart and 0.1 high, which leaves a gap of 0.02: row 0 spans 0.05 to 0.15 and
    // row 1 spans 0.17 to 0.27. Row 7 ends at 0.99; row 8 would reach past the parent's top.
    float bottom = 0.05f + 0.12f * static_cast<float>(row);
    rect.anchorMin = {0.1f, bottom};
    rect.anchorMax = {0.9f, bottom + 0.1f};
    object.Add<eng::UIImage>();
    auto& button = object.Add<eng::Button>();
    button.onClick.Add(button, std::move(onClick));
    AddLabel(object, "Label", table, entry);
    UiStyle::ButtonLook(button, UiStyle::kAccent);
    return button;
}

}  // namespace SceneKit
