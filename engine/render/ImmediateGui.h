#pragma once
// The immediate-mode on-screen GUI: components draw buttons and labels in a pass once a frame,
// after the late calls, and the widgets of each pass are recorded so that tests and the host can
// read (and draw) them. Clicks are scripted.
//
//   gui.Add(*this, [this](eng::ImmediateGui& g) {          // in Awake; runs while active and enabled
//       if (g.Button({50, 150, 250, 150}, "Debug")) debug = !debug;
//       g.Label({0, 100, 200, 40}, "Poster Tracking");
//   });
//   eng::ImmediateGui::Get().ClickButton("Debug");           // used by the next pass
//
// GUI space is screen pixels from the top left, y down, as immediate-mode GUIs lay out; a Rect's
// x and y are its top-left corner here.
//
// One pass takes at most one scripted click (the oldest): the first button of the pass whose
// rectangle contains the point (or whose text is the one named) reports it. A click no button
// takes is logged as a warning and dropped.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace eng {

class Component;

struct GuiWidget {
    enum class Kind { Button, Label };
    Kind kind = Kind::Label;
    Rect rect;
    std::string text;
    bool clicked = false;  // a button that reported a click in this pass
};

using GuiClientId = std::uint64_t;

class ImmediateGui final : public EngineSystem {
public:
    using DrawFunction = std::function<void(ImmediateGui&)>;

    explicit ImmediateGui(Engine& engine);
    ~ImmediateGui() override;
    ImmediateGui(const ImmediateGui&) = delete;
    ImmediateGui& operator=(const ImmediateGui&) = delete;

    static ImmediateGui& Get() { return Engine::Current().System<ImmediateGui>(); }

    // `draw` runs in every pass while `owner` is active and enabled, in the order added; it is
    // dropped once the owner is destroyed.
    GuiClientId Add(Component& owner, DrawFunction draw);
    void Remove(GuiClientId id);

    // Widgets, only inside a pass (outside one they do nothing and a button reports no click).
    bool Button(Rect rect, std::string_view text);
    void Label(Rect rect, std::string_view text);

    // Scripted clicks for later passes.
    void Click(Vector2 guiPoint);
    void ClickButton(std::string text);
    size_t PendingClicks() const { return clicks.size(); }

    // The widgets of the latest pass, in the order drawn.
    const std::vector<GuiWidget>& LastPass() const { return lastPass; }
    // The first widget of the latest pass with this text, or null.
    const GuiWidget* FindWidget(std::string_view text) const;
    std::uint64_t PassCount() const { return passCount; }

    // One pass over every client (the engine runs it each frame after the late calls).
    void RunPass();

private:
    struct Client {
        GuiClientId id;
        Ref<Component> owner;
        DrawFunction draw;
    };
    struct ScriptedClick {
        std::optional<Vector2> point;
        std::string buttonText;
    };

    Engine& engine;
    FrameHookId hook = 0;
    std::vector<Client> clients;
    GuiClientId lastId = 0;
    std::deque<ScriptedClick> clicks;
    std::optional<ScriptedClick> current;  // the click of the pass running
    bool inPass = false;
    std::vector<GuiWidget> building;
    std::vector<GuiWidget> lastPass;
    std::uint64_t passCount = 0;
};

}  // namespace eng
