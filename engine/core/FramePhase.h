#pragma once

namespace eng {

// The phases of one frame, in the order Engine::Step runs them.
enum class FramePhase {
    Input,       // scripted pointer input is delivered
    Providers,   // providers update: HTTP completions, AR frames, worker results
    Scenes,      // pending scene loads and unloads (Awake/OnEnable, sceneLoaded, sceneUnloaded)
    Start,       // Start of components that have not started yet
    Update,      // Update
    Sequences,   // step sequences waiting on time, a frame or a condition
    Tweens,      // tweens advance; completions run
    LateUpdate,  // LateUpdate
    EndOfFrame,  // step sequences waiting for the end of the frame
    Render,      // the UI layout pass, rendering and readbacks
    Destroy,     // deferred destroys (OnDisable, OnDestroy), then memory is freed
};

inline constexpr int kFramePhaseCount = static_cast<int>(FramePhase::Destroy) + 1;

}  // namespace eng
