/*
 * Drives the frame and the life of components. Waking a component puts it on two waiting lists,
 * one for the ordered run lists and one for Start; RunStarts empties both at the start phase, and
 * RunUpdates then walks the run lists. Destroy requests are queued and carried out by RunDestroys
 * late in the frame. The lists hold Refs that read null once their target is marked dead, so user
 * code may destroy things while a list is being walked, and the gaps are removed afterwards.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace eng {

namespace {
Engine* current = nullptr;
}

Engine::Engine() : clock(std::make_unique<SystemWallClock>()) {
    // Engines nest like a stack: the newest is current, and the destructor puts the previous one
    // back, so they must be destroyed in reverse order of creation.
    previous = current;
    current = this;
    sequences = std::make_unique<SequenceRunner>(*this);
    scenes = std::make_unique<SceneManager>(*this);
}

Engine::~Engine() {
    // Comes first because OnDisable and OnDestroy may still use the scenes, the sequences, the
    // systems and Engine::Current().
    Shutdown();
    scenes.reset();
    sequences.reset();
    // Systems go in reverse order of creation: later ones may use earlier ones.
    for (auto it = systemOrder.rbegin(); it != systemOrder.rend(); ++it)
        for (auto& [key, system] : systems)
            if (system.get() == *it) system.reset();
    systems.clear();
    current = previous;
}

Engine& Engine::Current() {
    if (!current) throw std::logic_error("No engine is running");
    return *current;
}

bool Engine::HasCurrent() { return current != nullptr; }

void Engine::Shutdown() {
    if (shutDown) return;
    // Set before the work, so a second call, such as the destructor's after an explicit Shutdown,
    // does nothing.
    shutDown = true;
    scenes->UnloadAll();
    RunDestroys();
    // Saved last, so that preferences set in OnDisable or OnDestroy are included.
    prefs.Save();
}

// Keeps an exception in one component from ending the frame for the others. Callers set their
// flags before the call, so an Awake or Start that throws is not repeated.
template <class F>
void Engine::Guarded(Component& component, const char* call, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(e.what());
    } catch (...) {
        Log::Error("Unknown error in {}.{}", component.TypeName(), call);
    }
}

FrameHookId Engine::AddFrameHook(FramePhase p, std::function<void()> hook) {
    // Ids start at 1, so 0 is not given to any hook.
    hooks[static_cast<int>(p)].push_back({++lastHookId, std::move(hook)});
    return lastHookId;
}

void Engine::RemoveFrameHook(FrameHookId id) {
    // Emptied rather than erased, because RunHooks may be walking this list by index.
    for (auto& list : hooks)
        for (auto& h : list)
            if (h.id == id) h.fn = nullptr;  // compacted when the phase runs next
}

void Engine::RunHooks(FramePhase p) {
    auto& list = hooks[static_cast<int>(p)];
    if (list.empty()) return;
    // Hooks added by a hook of the same phase lie beyond this count and first run in the next
    // frame. The loop uses indexes because such an addition may reallocate the list.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        auto fn = list[i].fn;  // a copy: a hook may remove itself
        if (!fn) continue;
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(e.what());
        } catch (...) {
            Log::Error("Unknown error in a frame hook");
        }
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& h) { return !h.fn; }), list.end());
}

void Engine::AddFrameWaiter(FrameWaiter* waiter) {
    // Adding a waiter twice has no effect. The list does not own its waiters, so each must be
    // removed before it is destroyed.
    if (std::find(waiters.begin(), waiters.end(), waiter) == waiters.end()) waiters.push_back(waiter);
}

void Engine::RemoveFrameWaiter(FrameWaiter* waiter) {
    waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
}

void Engine::Step(double dt) {
    inFrame = true;
    ++time.frameCount;
    time.unscaledDeltaTime = dt;
    time.unscaledTime += dt;
    // With dt 0.02 and a scale of 0.5, scaled time moves by 0.01; a scale of 0 stops it while
    // unscaled time runs on.
    time.deltaTime = dt * time.timeScale;
    time.time += time.deltaTime;

    phase = FramePhase::Input;
    RunHooks(phase);
    phase = FramePhase::Providers;
    RunHooks(phase);
    phase = FramePhase::Scenes;
    scenes->ProcessPending();
    RunHooks(phase);
    phase = FramePhase::Start;
    // Components woken or enabled in the earlier phases get Start here, in this same frame; those
    // that come later, even from within a Start, wait for the next frame.
    RunStarts();
    RunHooks(phase);
    phase = FramePhase::Update;
    RunUpdates(false);
    RunHooks(phase);
    phase = FramePhase::Sequences;
    sequences->RunPhase(SequenceRunner::Phase::Sequences);
    RunHooks(phase);
    phase = FramePhase::Tweens;
    RunHooks(phase);
    phase = FramePhase::LateUpdate;
    RunUpdates(true);
    RunHooks(phase);
    phase = FramePhase::EndOfFrame;
    sequences->RunPhase(SequenceRunner::Phase::EndOfFrame);
    RunHooks(phase);
    phase = FramePhase::Render;
    RunHooks(phase);
    phase = FramePhase::Destroy;
    RunDestroys();
    RunHooks(phase);
    phase = FramePhase::Input;
    inFrame = false;
}

// --- waking -------------------------------------------------------------------------------------

void Engine::AddLive(Component& c) { pendingLive.push_back(Ref<Component>(c)); }

void Engine::CollectForActivation(SceneObject& object, std::vector<Component*>& out) {
    // An inactive object ends the descent, as nothing below it can be active in the hierarchy.
    if (!object.activeInHierarchy) return;
    for (auto& c : object.components)
        if (c->IsAlive()) out.push_back(c.get());
    for (size_t i = 0; i < object.children.size(); ++i) CollectForActivation(*object.children[i], out);
}

void Engine::ActivateLoadedTree(std::vector<SceneObject*> roots) {
    std::vector<Component*> toWake;
    for (auto* root : roots) {
        root->SetLiveRecursive(true);
        // All roots are collected before any component wakes, so the execution order holds across
        // the whole load: order -5 under the second root wakes before order 10 under the first.
        CollectForActivation(*root, toWake);
    }
    AwakeAndEnable(toWake);
}

void Engine::AwakeAndEnable(std::vector<Component*>& components) {
    // Stable, so components of equal order keep the hierarchy order in which they were collected.
    std::stable_sort(components.begin(), components.end(),
                     [](Component* a, Component* b) { return a->ExecutionOrder() < b->ExecutionOrder(); });
    // Refs, because an Awake may destroy a component that is later in the list.
    std::vector<Ref<Component>> refs(components.begin(), components.end());
    for (auto& ref : refs) {
        Component* c = ref.Get();
        // An earlier Awake or OnEnable may have destroyed this component or deactivated its
        // object.
        if (!c || !c->owner->activeInHierarchy) continue;
        if (!c->awoken) {
            // Set before the call, so an activation from inside Awake does not wake the component
            // again.
            c->awoken = true;
            // The run lists are sorted by this stored value, so a later change in what
            // ExecutionOrder() returns cannot upset them.
            c->executionOrder = c->ExecutionOrder();
            AddLive(*c);
            Guarded(*c, "Awake", [&] { c->Awake(); });
            if (!ref) continue;
        }
        // Checked afresh, since Awake may have disabled the component, deactivated its object or
        // already caused OnEnable to be delivered.
        if (c->enabled && c->owner->activeInHierarchy && !c->enableDelivered) EnableComponent(*c);
    }
}

void Engine::OnComponentAttached(Component& component) {
    std::vector<Component*> one{&component};
    AwakeAndEnable(one);
}

void Engine::EnableComponent(Component& c) {
    c.enableDelivered = true;
    Guarded(c, "OnEnable", [&] { c.OnEnable(); });
    // Disabling and enabling again before Start queues the component twice; RunStarts skips the
    // second entry because started is set by then.
    if (!c.started) pendingStart.push_back(Ref<Component>(c));
}

void Engine::DisableComponent(Component& c) {
    if (!c.enableDelivered) return;
    // Cleared before the call, so disabling again from inside OnDisable does not deliver it twice.
    c.enableDelivered = false;
    Guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::OnEnabledChanged(Component& c, bool nowEnabled) {
    // Only the flag has changed in this case; AwakeAndEnable acts on it when the object becomes
    // active.
    if (!c.awoken || !c.owner->activeInHierarchy) return;
    if (nowEnabled) {
        if (!c.enableDelivered) EnableComponent(c);
    } else {
        DisableComponent(c);
    }
}

void Engine::DisableTree(SceneObject& object) {
    // Walked by index, since an OnDisable may add components. Sequences are stopped even for
    // components that were already disabled.
    for (size_t i = 0; i < object.components.size(); ++i) {
        Component& c = *object.components[i];
        DisableComponent(c);
        sequences->StopAll(&c);
    }
    for (size_t i = 0; i < object.children.size(); ++i) DisableTree(*object.children[i]);
}

void Engine::OnActiveChanged(SceneObject& object, bool nowActive) {
    if (!nowActive) {
        DisableTree(object);
        return;
    }
    std::vector<Component*> toWake;
    // Relies on activeInHierarchy being up to date for the whole tree before this method is
    // called.
    CollectForActivation(object, toWake);
    AwakeAndEnable(toWake);
}

// --- per frame ----------------------------------------------------------------------------------

void Engine::InsertInOrder(std::vector<Ref<Component>>& list, const Ref<Component>& ref, int order) {
    // Finds the place after all entries of equal order, which keeps the waking order: a new 0 goes
    // into 0, 0, 5 just before the 5.
    auto at = std::upper_bound(list.begin(), list.end(), order, [](int o, const Ref<Component>& r) {
        Component* other = r.Get();
        return other && o < other->executionOrder;
    });
    list.insert(at, ref);
}

void Engine::MergePendingLive() {
    if (pendingLive.empty()) return;
    for (auto& ref : pendingLive) {
        Component* c = ref.Get();
        if (!c) continue;
        // Every component enters all three lists; whether it has an Update or LateUpdate of its
        // own shows the first time that is called.
        InsertInOrder(live, ref, c->executionOrder);
        InsertInOrder(updaters, ref, c->executionOrder);
        InsertInOrder(lateUpdaters, ref, c->executionOrder);
    }
    pendingLive.clear();
}

void Engine::RunStarts() {
    MergePendingLive();
    if (pendingStart.empty()) return;
    std::vector<Ref<Component>> batch;
    // Components enabled by a Start collect in the emptied list and wait for the next frame.
    batch.swap(pendingStart);
    std::stable_sort(batch.begin(), batch.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
        Component* x = a.Get();
        Component* y = b.Get();
        return x && y && x->executionOrder < y->executionOrder;
    });
    for (auto& ref : batch) {
        Component* c = ref.Get();
        // A component that is inactive now is dropped, and EnableComponent queues it again when it
        // is next enabled.
        if (!c || c->started || !c->IsActiveAndEnabled()) continue;
        c->started = true;
        Guarded(*c, "Start", [&] { c->Start(); });
    }
}

void Engine::RunUpdates(bool late) {
    auto& callers = late ? lateUpdaters : updaters;
    bool sawIdle = false;
    const size_t count = callers.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = callers[i].Get();
        if (!c) {
            sawIdle = true;
            continue;
        }
        // Stays in the list, to be called once it is started and active again.
        if (!c->started || !c->enabled || !c->owner->activeInHierarchy) continue;
        if (late) {
            Guarded(*c, "LateUpdate", [&] { c->LateUpdate(); });
            if (c->baseLateUpdateRan) {
                callers[i].Reset();
                sawIdle = true;
            }
        } else {
            Guarded(*c, "Update", [&] { c->Update(); });
            // The base version ran, so there is no per-frame work. An override must therefore not
            // call the base Update, or it is dropped after its first run.
            if (c->baseUpdateRan) {
                callers[i].Reset();
                sawIdle = true;
            }
        }
    }
    // Erased after the loop, so the indexes stay valid during it.
    if (sawIdle) callers.erase(std::remove_if(callers.begin(), callers.end(), [](auto& r) { return !r; }), callers.end());
}

void Engine::SetApplicationFocus(bool hasFocus) {
    MergePendingLive();
    // A copy, because a callback may wake components and change the live list. The merge before it
    // lets those woken since the last start phase hear the change too.
    auto snapshot = live;
    for (auto& ref : snapshot)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled())
            Guarded(*c, "OnApplicationFocus", [&] { c->OnApplicationFocus(hasFocus); });
}

void Engine::SetApplicationPause(bool paused) {
    MergePendingLive();
    auto snapshot = live;
    for (auto& ref : snapshot)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled())
            Guarded(*c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
}

// --- destroying ---------------------------------------------------------------------------------

void Engine::Destroy(Component& component) {
    // The flag keeps a target destroyed twice in one frame from being queued twice.
    if (component.destroyScheduled || !component.IsAlive()) return;
    component.destroyScheduled = true;
    pendingDestroy.push_back(Ref<Object>(component));
}

void Engine::Destroy(SceneObject& object) {
    if (object.destroyScheduled || !object.IsAlive()) return;
    object.destroyScheduled = true;
    pendingDestroy.push_back(Ref<Object>(object));
}

void Engine::MarkTreeDead(SceneObject& object) {
    destroyedSinceCompaction = true;
    for (auto& c : object.components) c->MarkDead();
    for (auto& child : object.children) MarkTreeDead(*child);
    object.MarkDead();
}

void Engine::DestroyNow(SceneObject& object) {
    // OnDisable for the whole tree first, then OnDestroy, as when the tree goes inactive and away.
    DisableTree(object);
    // Refs, because one OnDestroy may cause another component of the tree to go away before its
    // turn.
    std::vector<Ref<Component>> awake;
    object.ForEachInHierarchy([&](SceneObject& o) {
        for (auto& c : o.components)
            if (c->awoken && c->IsAlive()) awake.push_back(Ref<Component>(*c));
    });
    for (auto& ref : awake)
        if (Component* c = ref.Get()) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
    // Stops sequences started by OnDisable or OnDestroy since DisableTree stopped the earlier
    // ones.
    object.ForEachInHierarchy([&](SceneObject& o) {
        for (auto& c : o.components) sequences->StopAll(c.get());
    });
    MarkTreeDead(object);

    auto& siblings = object.parent ? object.parent->children : object.scene->roots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& s) { return s.get() == &object; });
    if (it != siblings.end()) {
        // Moved out first, so the list is already consistent when the destructors run.
        auto owned = std::move(*it);
        siblings.erase(it);
        owned.reset();
    }
}

void Engine::DestroyComponentNow(Component& c) {
    DisableComponent(c);
    sequences->StopAll(&c);
    if (c.awoken) Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
    // Once more, for sequences started in OnDestroy.
    sequences->StopAll(&c);
    destroyedSinceCompaction = true;
    c.MarkDead();
    auto& list = c.owner->components;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        auto owned = std::move(*it);
        list.erase(it);
    }
}

void Engine::RunDestroys() {
    // OnDestroy may destroy more; keep going until nothing is left.
    while (!pendingDestroy.empty()) {
        std::vector<Ref<Object>> batch;
        batch.swap(pendingDestroy);
        for (auto& ref : batch) {
            Object* target = ref.Get();
            // Reads null when the target already went with its parent earlier in the batch.
            if (!target) continue;
            if (auto* object = dynamic_cast<SceneObject*>(target)) DestroyNow(*object);
            else if (auto* component = dynamic_cast<Component*>(target)) DestroyComponentNow(*component);
        }
    }
    if (destroyedSinceCompaction) {
        destroyedSinceCompaction = false;
        // Only the live list is compacted here; RunUpdates drops the dead entries of the other two
        // when it meets them.
        live.erase(std::remove_if(live.begin(), live.end(), [](auto& r) { return !r; }), live.end());
    }
}

void Destroy(Component& component) { Engine::Current().Destroy(component); }
void Destroy(SceneObject& object) { Engine::Current().Destroy(object); }

}  // namespace eng
