#pragma once
// Components: the units of behaviour that scene objects carry.
//
// Lifecycle, in the order the engine calls it (one place for all of it: Engine.h has the frame):
//   Awake        once, when the component first sits on an active object of a loaded scene (at
//                once when added to such an object at run time, else when the object is first
//                activated). Within one load or activation, components are called by
//                ExecutionOrder(), then in hierarchy order (an object before its children, the
//                components of one object in the order they were added).
//   OnEnable     right after Awake when enabled, and each time the component becomes active and
//                enabled again.
//   Start        once, before the component's first Update, in the start phase of the next frame.
//   Update       every frame while active and enabled (after Start).
//   LateUpdate   every frame after the step sequences and tweens.
//   OnDisable    when the component is disabled, its object is deactivated, or before OnDestroy.
//   OnDestroy    when the component or its object is destroyed (deferred to the end of the frame)
//                or its scene is unloaded; only for components that were awake.
//   OnApplicationFocus / OnApplicationPause  when the host reports focus or pause changes.
// An exception thrown by any of these calls is logged as an error and the frame goes on; the
// component keeps running.

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Sequence.h"

namespace eng {

class SceneObject;
class FieldVisitor;
class Engine;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& GetSceneObject() const { return *owner; }
    const std::string& Name() const;

    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool value);
    // Enabled, on an object that is active in its hierarchy, and awake.
    bool IsActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Starts a step sequence owned by this component (see Sequence.h). Refused with an error line
    // when the object is inactive.
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle handle);
    void StopAllSequences();

    // Lists the fields the engine may set (see FieldVisitor.h). Call the base class at the end.
    virtual void VisitFields(FieldVisitor&) {}
    // Lower runs earlier within a load, a frame's start, update and late phases.
    virtual int ExecutionOrder() const { return 0; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The empty base versions tell the engine that a class has no per-frame work of its own.
    virtual void Update() { baseUpdateRan = true; }
    virtual void LateUpdate() { baseLateUpdateRan = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class Engine;
    friend class SceneObject;

    SceneObject* owner = nullptr;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool enableDelivered = false;  // OnEnable was called and OnDisable not yet
    bool destroyScheduled = false;
    bool baseUpdateRan = false;
    bool baseLateUpdateRan = false;
    int executionOrder = 0;
};

// A script component: the app's own behaviours derive from it. Registries that collect "every
// behaviour below an object" collect these, not engine components such as opacity groups.
class Behaviour : public Component {};

}  // namespace eng

// The template members above are defined at the end of SceneObject.h.
#include "engine/core/SceneObject.h"
