#pragma once
// The engine: scenes, components, step sequences, time, preferences and platform state of one
// running app, and the frame that drives them.
//
// One frame (Step) runs these phases in order (FramePhase.h):
//   1. Input        scripted pointer input
//   2. Providers    frame hooks of engine services: HTTP completions, AR, worker results
//   3. Scenes       pending additive loads and unloads
//   4. Start        Start of every component that became active and enabled since
//   5. Update       Update of every started, active and enabled component
//   6. Sequences    step sequences whose wait (seconds, next frame, condition) is over
//   7. Tweens       tweens advance
//   8. LateUpdate   LateUpdate
//   9. EndOfFrame   step sequences waiting for the end of the frame
//  10. Render       the UI layout pass (marked rebuilds), rendering and readbacks
//  11. Destroy      deferred destroys: OnDisable and OnDestroy, handles read null, memory freed
// Within Start, Update and LateUpdate, components run by ExecutionOrder(), then in the order they
// woke. Components woken during a frame get their first Update in the next frame.
//
// Exactly one engine is current at a time (the host's, or a test's); the static accessors (Time,
// Prefs, Platform, eng::Destroy) use it. Engine services that keep per-engine state (tweens,
// HTTP) are Systems: created on first use, destroyed with the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/FramePhase.h"
#include "engine/core/Platform.h"
#include "engine/core/PreferenceStore.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SequenceRunner.h"
#include "engine/core/Time.h"
#include "engine/core/WallClock.h"

namespace eng {

class Component;
class SceneObject;

// Something a fast (fixed-step) frame may wait for: pending transfers or worker tasks. The runner
// asks every waiter after a frame and lets it block up to one step of wall time.
class FrameWaiter {
public:
    virtual ~FrameWaiter() = default;
    virtual bool HasPendingWork() const = 0;
    virtual void WaitForWork(double maxSeconds) = 0;
};

// Base of per-engine services.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
};

using FrameHookId = std::uint64_t;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // Runs one frame of `unscaledDeltaSeconds`.
    void Step(double unscaledDeltaSeconds);

    const TimeState& GetTime() const { return time; }
    void SetTimeScale(double scale) { time.timeScale = scale; }

    SceneManager& Scenes() { return *scenes; }
    SequenceRunner& Sequences() { return *sequences; }
    PreferenceStore& GetPrefs() { return prefs; }
    PlatformState& GetPlatform() { return platform; }
    const WallClock& Clock() const { return *clock; }
    void SetClock(std::unique_ptr<WallClock> value) { clock = std::move(value); }

    // Code run in a phase of every frame, in the order added; an exception is logged.
    FrameHookId AddFrameHook(FramePhase phase, std::function<void()> hook);
    void RemoveFrameHook(FrameHookId id);

    void AddFrameWaiter(FrameWaiter* waiter);
    void RemoveFrameWaiter(FrameWaiter* waiter);
    const std::vector<FrameWaiter*>& FrameWaiters() const { return waiters; }

    template <class S>
    S& System() {
        auto& slot = systems[std::type_index(typeid(S))];
        if (!slot) {
            slot = std::make_unique<S>(*this);
            systemOrder.push_back(slot.get());
        }
        return static_cast<S&>(*slot);
    }
    template <class S>
    S* FindSystem() {
        auto it = systems.find(std::type_index(typeid(S)));
        return it == systems.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    // Destroys a component or an object (with everything below it) at the end of the frame.
    void Destroy(Component& component);
    void Destroy(SceneObject& object);

    void SetApplicationFocus(bool hasFocus);
    void SetApplicationPause(bool paused);

    // Unloads every scene and saves the preferences; the destructor does it too.
    void Shutdown();

    // Lifecycle plumbing for SceneObject and Component.
    void OnComponentAttached(Component& component);
    void OnActiveChanged(SceneObject& object, bool nowActive);
    void OnEnabledChanged(Component& component, bool nowEnabled);
    void ActivateLoadedTree(std::vector<SceneObject*> roots);
    void DestroyNow(SceneObject& object);  // scene unloads: no deferral

    FramePhase CurrentPhase() const { return phase; }
    bool InFrame() const { return inFrame; }

private:
    template <class F>
    void Guarded(Component& component, const char* call, F&& f);
    void RunHooks(FramePhase p);
    void AwakeAndEnable(std::vector<Component*>& components);
    void CollectForActivation(SceneObject& object, std::vector<Component*>& out);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void DisableTree(SceneObject& object);
    void EnableTree(SceneObject& object, std::vector<Component*>& toAwake);
    void MergePendingLive();
    static void InsertInOrder(std::vector<Ref<Component>>& list, const Ref<Component>& ref, int order);
    void RunStarts();
    void RunUpdates(bool late);
    void RunDestroys();
    void DestroyComponentNow(Component& c);
    void MarkTreeDead(SceneObject& object);
    void AddLive(Component& c);

    TimeState time;
    PlatformState platform;
    PreferenceStore prefs;
    std::unique_ptr<WallClock> clock;
    std::unique_ptr<SequenceRunner> sequences;
    std::unique_ptr<SceneManager> scenes;

    std::vector<Ref<Component>> live;         // awake components in run order
    // The components whose Update / LateUpdate is their own; a component leaves a list the first
    // time the base class's empty implementation runs.
    std::vector<Ref<Component>> updaters;
    std::vector<Ref<Component>> lateUpdaters;
    std::vector<Ref<Component>> pendingLive;  // woken this frame; merged before the start phase
    std::vector<Ref<Component>> pendingStart;
    std::vector<Ref<Object>> pendingDestroy;

    struct Hook {
        FrameHookId id;
        std::function<void()> fn;
    };
    std::vector<Hook> hooks[kFramePhaseCount];
    FrameHookId lastHookId = 0;
    std::vector<FrameWaiter*> waiters;

    std::unordered_map<std::type_index, std::unique_ptr<EngineSystem>> systems;
    std::vector<EngineSystem*> systemOrder;

    FramePhase phase = FramePhase::Input;
    bool inFrame = false;
    bool shutDown = false;
    bool destroyedSinceCompaction = false;
    Engine* previous = nullptr;
};

// Deferred destruction through the current engine.
void Destroy(Component& component);
void Destroy(SceneObject& object);
template <class T>
void Destroy(const Ref<T>& ref) {
    if (auto* target = ref.Get()) Destroy(*target);
}

}  // namespace eng
