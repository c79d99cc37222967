#pragma once
// Scripted touch and mouse input for controls that read fingers directly (the map camera's pan
// and pinch), beside the UI's PointerInput. The host (from a visit) and tests press, move and
// lift fingers; the changes apply in the Input phase of the next frame, and the state then holds
// for the whole frame, as a phone's touch list does.
//
//   auto& touch = eng::TouchInput::Get();
//   touch.Press(0, {500, 1200});   // next frame: one touch, phase Began
//   touch.Move(0, {520, 1180});    // next frame: Moved, deltaPosition (20, -20)
//   touch.Release(0);              // next frame: Ended; the frame after, no touch
//
// Phases per frame: Began in the frame a finger comes down; Moved when its position changed since
// the previous frame, else Stationary; Ended (or Canceled) for one frame after it is lifted, then
// it is gone. Several changes to one finger before a frame apply in order; a finger pressed and
// released before one frame shows as Began in that frame and Ended in the next.
//
// Mouse: position, primary button and scroll delta, set the same way (the scroll delta lasts one
// frame). The desktop host has touch support on, as a phone does.

#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Vector2.h"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // pixels, origin bottom left
    Vector2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

class TouchInput final : public EngineSystem {
public:
    explicit TouchInput(Engine& engine);
    ~TouchInput() override;
    static TouchInput& Get() { return Engine::Current().System<TouchInput>(); }

    // Scripted changes, applied in the next frame's Input phase. Unknown fingers are ignored by
    // Move and Release; a Press of a finger that is down moves it.
    void Press(int fingerId, Vector2 screenPoint);
    void Move(int fingerId, Vector2 screenPoint);
    void Release(int fingerId);
    void Cancel(int fingerId);

    // This frame's touches, in the order their fingers came down.
    int TouchCount() const { return static_cast<int>(touches.size()); }
    const Touch& GetTouch(int index) const { return touches.at(static_cast<size_t>(index)); }
    const std::vector<Touch>& Touches() const { return touches; }

    bool TouchSupported() const { return touchSupported; }
    void SetTouchSupported(bool value) { touchSupported = value; }

    Vector2 MousePosition() const { return mousePosition; }
    bool MouseButtonHeld() const { return mouseHeld; }
    bool MouseButtonPressedThisFrame() const { return mousePressedThisFrame; }
    bool MouseButtonReleasedThisFrame() const { return mouseReleasedThisFrame; }
    float MouseScrollDelta() const { return scrollDelta; }
    void SetMouse(Vector2 position, bool buttonHeld);
    void Scroll(float delta);

    // Whether a UI graphic that takes pointer input lies under the point (PointerInput's hit test).
    static bool IsOverUI(Vector2 screenPoint);

private:
    enum class ChangeKind { Press, Move, Release, Cancel, Mouse, Scroll };
    struct Change {
        ChangeKind kind;
        int fingerId = 0;
        Vector2 point;
        bool held = false;
        float scroll = 0;
    };
    void Apply();

    Engine& engine;
    FrameHookId hook;
    std::vector<Change> pendingChanges;
    std::vector<Touch> touches;
    bool touchSupported = true;
    Vector2 mousePosition;
    bool mouseHeld = false;
    bool mousePressedThisFrame = false;
    bool mouseReleasedThisFrame = false;
    float scrollDelta = 0;
};

}  // namespace eng
