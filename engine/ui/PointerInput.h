#pragma once
// Scripted pointer input: the host (from a visit scenario) and tests press, move and release a
// single pointer; the events are delivered in the Input phase of the next frame, in the order
// they were given.
//
//   auto& input = eng::PointerInput::Get();
//   input.Tap({540, 1170});          // down and up at one point
//   input.TapPath("Canvas/Intro/Start");   // at the centre of that object's rectangle
//   engine.Step(dt);                 // delivered now
//
// Hit-testing: the graphics of every drawn canvas are taken in draw order (root canvases by
// sortingOrder, then hierarchy order: later siblings and children draw on top); the topmost
// graphic that contains the point, has raycastTarget on and is not under an opacity group with
// blocksRaycasts off is hit. Graphics under a group that does not block are passed through.
//
// Delivery (handler interfaces in PointerEvents.h):
// - down: OnPointerDown to the handler above the hit graphic; the click handler above it is
//   remembered, as is the drag handler.
// - move: once the pointer has moved `dragThreshold` pixels from the press, OnBeginDrag and then
//   OnDrag (with the delta) go to the drag handler, and the press no longer counts as a click.
// - up: OnPointerUp to the pressed handler, OnEndDrag when dragging, and OnPointerClick when the
//   release hits the same click handler as the press and no drag began.
// Down, up and click reach only handlers whose opacity groups are all interactable; drags do not
// look at that flag. A handler that throws is logged and the other handlers still run.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Vector2.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Graphic;
class SceneObject;

class PointerInput final : public EngineSystem {
public:
    explicit PointerInput(Engine& engine);
    ~PointerInput() override;

    static PointerInput& Get() { return Engine::Current().System<PointerInput>(); }

    // Pixels the pointer must move from its press before a drag begins.
    float dragThreshold = 10.0f;

    void Down(Vector2 screenPoint);
    void Move(Vector2 screenPoint);
    void Up(Vector2 screenPoint);
    void Tap(Vector2 screenPoint);
    // Taps the centre of the object's rectangle; false (with an error line, also given in
    // `error` when asked for) without one.
    bool Tap(const SceneObject& object, std::string* error = nullptr);
    // Down (or up) at the centre of the object's rectangle: a press held across frames.
    bool PressOrRelease(const SceneObject& object, bool down, std::string* error = nullptr);
    // Taps the object at "Root/Child/..." (names from a root object of any loaded scene).
    bool TapPath(std::string_view path);

    static SceneObject* FindByPath(Engine& engine, std::string_view path);

    // Every graphic the point would hit, topmost first.
    std::vector<Graphic*> RaycastAll(Vector2 screenPoint) const;
    // The topmost, or null.
    Graphic* Raycast(Vector2 screenPoint) const;

    bool IsPressed() const { return pressed; }
    size_t PendingEvents() const { return queue.size(); }
    // Where the pointer went down in this frame's input phase, in order (a touch that began).
    const std::vector<Vector2>& PressesThisFrame() const { return pressesThisFrame; }

private:
    enum class Kind { Down, Move, Up };
    struct Queued {
        Kind kind;
        Vector2 position;
    };

    void Process();
    void HandleDown(Vector2 position);
    void HandleMove(Vector2 position);
    void HandleUp(Vector2 position);
    std::vector<Graphic*> DrawOrder() const;

    Engine& engine;
    FrameHookId hook;
    std::deque<Queued> queue;
    std::vector<Vector2> pressesThisFrame;
    PointerEventData data;
    Ref<SceneObject> clickHandler;
    bool pressed = false;
};

}  // namespace eng
