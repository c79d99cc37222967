#pragma once
// The dependency registry: every system component is registered under its exact run-time type,
// and components fill their marked reference fields from it (DIFieldAttributes.h).
//
//   void ContentStreamingManager::Awake() { DI::Resolve(*this); }   // fills the marked fields
//   DI::Get<UI_App>();          // the registered UI_App, or DependencyError
//   DI::TryGet<UI_App>();       // the registered UI_App, or null
//
// Lookup is by exact type: a component registered as a derived type is not found through its
// base type. A promised field whose type is not registered yet is filled by the registration that
// brings that type, even from a scene loaded later; promises fill in the order they were made.
//
// Lifetimes: entries and promises hold weak handles. An entry whose component was destroyed
// reads as not registered; a promise whose dependant was destroyed is dropped without a write or
// a call.
//
// The registry belongs to the current engine (one per app run, a fresh one per test engine).
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeName.h"

// A required dependency that is not registered.
class DependencyError : public std::runtime_error {
public:
    explicit DependencyError(const std::string& what) : std::runtime_error(what) {}
};

class DI {
public:
    // Told the field's declared type after a promised field was filled.
    using PromiseFilledCallback = std::function<void(const eng::TypeKey&)>;

    // One pending late injection. Identity is by object: the same args are recorded once.
    struct PromiseFieldArgs {
        eng::Ref<eng::Component> dependant;
        eng::RefField field;  // points into `dependant`; written only while it is alive
        PromiseFilledCallback callback;
    };

    // Registers `component` under its exact run-time type. A second live component of the same
    // type is refused with a warning; the first one stays.
    static void AddToRegistry(eng::Component& component);
    // Removes the entry of the component's exact type, whichever instance it holds.
    static void RemoveFromRegistry(const eng::Component& component);

    // The registered component of exactly `type`; DependencyError when there is none.
    static eng::Component& Get(const eng::TypeKey& type);
    // The registered component of exactly `type`, or null.
    static eng::Component* TryGet(const eng::TypeKey& type);

    template <class T>
    static T& Get() {
        return static_cast<T&>(Get(eng::TypeKey::Of<T>()));
    }
    template <class T>
    static T* TryGet() {
        return static_cast<T*>(TryGet(eng::TypeKey::Of<T>()));
    }

    // Fills the marked fields of `dependant`: its own class first, then its base classes, in
    // declaration order. A missing required value throws DependencyError and leaves the fields
    // after it as they were. `onPromiseFilled` goes with every promise made by this call.
    static eng::Component& Resolve(eng::Component& dependant, PromiseFilledCallback onPromiseFilled = nullptr);
    template <class T>
    static T& Resolve(T& dependant, PromiseFilledCallback onPromiseFilled = nullptr) {
        Resolve(static_cast<eng::Component&>(dependant), std::move(onPromiseFilled));
        return dependant;
    }

    // Fills one promised field now, or records it until its type is registered.
    static void InjectPromise(const std::shared_ptr<PromiseFieldArgs>& args);

    // Promises recorded and not yet filled whose dependant is still alive.
    static std::size_t PendingPromiseCount();
};
