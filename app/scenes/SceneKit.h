#pragma once
// Small builders for the scene data: UI objects with their placement, pages, labels bound to a
// string table, and buttons that call into the app.

#include <functional>
#include <string>

namespace eng {
class SceneObject;
class Text;
class Button;
class RectTransform;
}  // namespace eng
namespace Kit::UI {
class Page;
}

namespace SceneKit {

// A UI object (a RectTransform) below `parent`, stretched over it.
eng::SceneObject& UiObject(eng::SceneObject& parent, const std::string& name);
// A page: placement, opacity group and Kit::UI::Page, hidden at start unless `shown`.
Kit::UI::Page& AddPage(eng::SceneObject& parent, const std::string& name, bool shown = false);
// A text in the body style showing the entry `entry` of the string table `table` in the selected language.
eng::Text& AddLabel(eng::SceneObject& parent, const std::string& name, const std::string& table,
                    const std::string& entry);
// A button (a brass pill, UiStyle) with a label in row `row` of its parent (rows from the bottom, so that buttons of one
// page never overlap); a click runs `onClick`.
eng::Button& AddButton(eng::SceneObject& parent, const std::string& name, int row, const std::string& table,
                       const std::string& entry, std::function<void()> onClick);

inline const std::string kUiTable = "UI Text";

}  // namespace SceneKit
