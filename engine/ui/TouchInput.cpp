/*
 * Queues scripted finger and mouse changes and turns them into one stable state per frame. The
 * setters only append to pendingChanges; Apply, hooked to the Input phase, replays the queue in
 * order over the touches left from the previous frame, then works out deltas and phases. A
 * finger's change that would hide its earlier one in the same frame goes back to the queue for the
 * next.
 */
#include "engine/ui/TouchInput.h"

#include <algorithm>
#include <unordered_set>

#include "engine/ui/PointerInput.h"

namespace eng {

TouchInput::TouchInput(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Input, [this] { Apply(); });
}

// The hook's lambda holds this, so it must not outlive the object.
TouchInput::~TouchInput() { engine.RemoveFrameHook(hook); }

void TouchInput::Press(int fingerId, Vector2 p) { pendingChanges.push_back({ChangeKind::Press, fingerId, p}); }
void TouchInput::Move(int fingerId, Vector2 p) { pendingChanges.push_back({ChangeKind::Move, fingerId, p}); }
void TouchInput::Release(int fingerId) { pendingChanges.push_back({ChangeKind::Release, fingerId, {}}); }
void TouchInput::Cancel(int fingerId) { pendingChanges.push_back({ChangeKind::Cancel, fingerId, {}}); }

void TouchInput::SetMouse(Vector2 position, bool buttonHeld) {
    Change change{ChangeKind::Mouse, 0, position};
    change.held = buttonHeld;
    pendingChanges.push_back(change);
}

void TouchInput::Scroll(float delta) {
    Change change{ChangeKind::Scroll};
    change.scroll = delta;
    pendingChanges.push_back(change);
}

bool TouchInput::IsOverUI(Vector2 screenPoint) { return PointerInput::Get().Raycast(screenPoint) != nullptr; }

void TouchInput::Apply() {
    // Fingers lifted last frame are gone; the others start this frame where they were.
    std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Carried touches keep their indices below, since Apply only appends from here on; previous[i]
    // therefore belongs to touches[i], and an index of carried or more means the finger came down
    // in this frame.
    std::vector<Vector2> previous;
    previous.reserve(touches.size());
    for (auto& t : touches) previous.push_back(t.position);
    const std::size_t carried = touches.size();

    mousePressedThisFrame = false;
    mouseReleasedThisFrame = false;
    scrollDelta = 0;

    auto find = [this](int id) {
        return std::find_if(touches.begin(), touches.end(), [id](const Touch& t) { return t.fingerId == id; });
    };
    std::vector<Change> changes;
    changes.swap(pendingChanges);
    // A finger's change that cannot show in this frame (the lift of a finger that came down in it,
    // a new press of one lifted in it) waits for the next frame, with every later change of it.
    std::unordered_set<int> deferred;
    std::vector<Change> later;
    for (const auto& change : changes) {
        // Mouse and scroll changes are handled before the deferred check: their fingerId is 0, so
        // they would otherwise wait along with finger 0.
        if (change.kind == ChangeKind::Mouse) {
            // Compared with the state so far, so a press and release queued together set both
            // flags and leave mouseHeld false.
            if (change.held && !mouseHeld) mousePressedThisFrame = true;
            if (!change.held && mouseHeld) mouseReleasedThisFrame = true;
            mouseHeld = change.held;
            mousePosition = change.point;
            continue;
        }
        if (change.kind == ChangeKind::Scroll) {
            scrollDelta += change.scroll;
            continue;
        }
        // Keeps one finger's changes in order. Press, Release, Press queued together give Began,
        // then Ended, then Began over three frames.
        if (deferred.contains(change.fingerId)) {
            later.push_back(change);
            continue;
        }
        auto it = find(change.fingerId);
        const bool lifted =
            it != touches.end() && (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled);
        switch (change.kind) {
            case ChangeKind::Press:
                if (it == touches.end()) {
                    touches.push_back({change.fingerId, change.point, {}, TouchPhase::Began});
                } else if (lifted) {
                    deferred.insert(change.fingerId);
                    later.push_back(change);
                } else {
                    it->position = change.point;
                }
                break;
            case ChangeKind::Move:
                if (it != touches.end() && !lifted) it->position = change.point;
                break;
            case ChangeKind::Release:
            case ChangeKind::Cancel:
                if (it == touches.end() || lifted) break;
                // The phase alone is not enough: a touch from the previous frame still reads Began
                // until the loop below updates it, and it may end now.
                if (it->phase == TouchPhase::Began && static_cast<std::size_t>(it - touches.begin()) >= carried) {
                    deferred.insert(change.fingerId);
                    later.push_back(change);
                } else {
                    it->phase = change.kind == ChangeKind::Release ? TouchPhase::Ended : TouchPhase::Canceled;
                }
                break;
            default: break;
        }
    }
    for (std::size_t i = 0; i < touches.size(); ++i) {
        auto& t = touches[i];
        if (i >= carried) {
            t.deltaPosition = {};  // came down this frame
            continue;
        }
        // The net movement of the frame: a finger moved 10 pixels right and back again has a zero
        // delta and becomes Stationary. A lifted finger gets its delta too but keeps Ended or
        // Canceled.
        t.deltaPosition = t.position - previous[i];
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary)
            t.phase = (t.deltaPosition.x != 0 || t.deltaPosition.y != 0) ? TouchPhase::Moved : TouchPhase::Stationary;
    }
    // Changes given during this frame (by code that reads the touches) come after the deferred ones.
    later.insert(later.end(), pendingChanges.begin(), pendingChanges.end());
    // Deferred changes go first, so a finger's older change is replayed before its newer ones.
    pendingChanges = std::move(later);
}

}  // namespace eng
