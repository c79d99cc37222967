#include "app/foundation/DI.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace {

// The registry's state, kept per engine so that each engine (and each test) starts empty.
class DIState final : public eng::EngineSystem {
public:
    explicit DIState(eng::Engine&) {}

    std::unordered_map<eng::TypeKey, eng::Ref<eng::Component>> registry;
    std::vector<std::shared_ptr<DI::PromiseFieldArgs>> lateInjectList;
};

DIState& CurrentDIState() { return eng::Engine::Current().System<DIState>(); }

eng::TypeKey KeyOf(const eng::Component& component) { return eng::TypeKey::OfType(typeid(component)); }

bool IsPending(const DIState& state, const DI::PromiseFieldArgs* args) {
    return std::any_of(state.lateInjectList.begin(), state.lateInjectList.end(),
                       [args](const auto& pending) { return pending.get() == args; });
}

void RemovePending(DIState& state, const DI::PromiseFieldArgs* args) {
    auto& list = state.lateInjectList;
    list.erase(std::remove_if(list.begin(), list.end(), [args](const auto& pending) { return pending.get() == args; }),
               list.end());
}

// Promises of destroyed dependants would never be filled; they go when the list grows.
void DropDeadPromises(DIState& state) {
    auto& list = state.lateInjectList;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& pending) { return !pending->dependant; }),
               list.end());
}

// Offers every pending promise to the registry, in the order they were recorded.
void ResolvePromises() {
    // A snapshot: filling removes entries, and a fill callback may register more components.
    auto& state = CurrentDIState();
    std::vector<std::shared_ptr<DI::PromiseFieldArgs>> snapshot = state.lateInjectList;
    for (auto& args : snapshot) {
        // Already filled (or dropped) by a pass that a callback of this one started.
        if (!IsPending(state, args.get())) continue;
        DI::InjectPromise(args);
    }
}

// Applies the marks of each listed reference field, strongest mark first.
class ResolveVisitor final : public eng::FieldVisitor {
public:
    ResolveVisitor(eng::Component& dependantIn, DI::PromiseFilledCallback& onPromiseFilledIn)
        : dependant(dependantIn), onPromiseFilled(onPromiseFilledIn) {}

protected:
    void VisitRef(const eng::RefField& field) override {
        if (field.marks & eng::FieldMark::Inject) {
            field.Assign(&DI::Get(field.type));
        } else if (field.marks & eng::FieldMark::TryInject) {
            field.Assign(DI::TryGet(field.type));
        } else if (field.marks & eng::FieldMark::Promise) {
            DI::InjectPromise(std::make_shared<DI::PromiseFieldArgs>(
                DI::PromiseFieldArgs{eng::Ref<eng::Component>(dependant), field, onPromiseFilled}));
        }
    }

private:
    eng::Component& dependant;
    DI::PromiseFilledCallback& onPromiseFilled;
};

}  // namespace

void DI::AddToRegistry(eng::Component& component) {
    auto& state = CurrentDIState();
    const eng::TypeKey key = KeyOf(component);
    auto it = state.registry.find(key);
    if (it == state.registry.end()) {
        state.registry.emplace(key, eng::Ref<eng::Component>(component));
        ResolvePromises();
        return;
    }
    if (it->second) {
        eng::Log::Warning("[DI] Object of type {} already registered!", key.Name());
        return;
    }
    // The entry's component is gone (destroyed without being removed). The new one takes its
    // place, and promises waiting for this type are offered it like for a new entry.
    it->second = eng::Ref<eng::Component>(component);
    ResolvePromises();
}

void DI::RemoveFromRegistry(const eng::Component& component) { CurrentDIState().registry.erase(KeyOf(component)); }

eng::Component& DI::Get(const eng::TypeKey& type) {
    if (auto* found = TryGet(type)) return *found;
    throw DependencyError("[Dependency Injection] No value for " + type.Name() + " registered!");
}

eng::Component* DI::TryGet(const eng::TypeKey& type) {
    auto& registry = CurrentDIState().registry;
    auto it = registry.find(type);
    return it == registry.end() ? nullptr : it->second.Get();
}

eng::Component& DI::Resolve(eng::Component& dependant, PromiseFilledCallback onPromiseFilled) {
    ResolveVisitor visitor(dependant, onPromiseFilled);
    dependant.VisitFields(visitor);
    return dependant;
}

void DI::InjectPromise(const std::shared_ptr<PromiseFieldArgs>& args) {
    if (!args) return;
    auto& state = CurrentDIState();
    eng::Component* dependant = args->dependant.Get();
    if (!dependant) {
        // The component waiting for the value is gone: its field no longer exists.
        RemovePending(state, args.get());
        return;
    }
    eng::Component* value = TryGet(args->field.type);
    if (!value) {
        if (!IsPending(state, args.get())) {
            DropDeadPromises(state);
            state.lateInjectList.push_back(args);
        }
        return;
    }
    eng::Log::Info("[DI] Late injection: field: {}, dependant: {}", args->field.type.Name(), dependant->TypeName());
    args->field.Assign(value);
    RemovePending(state, args.get());
    if (args->callback) args->callback(args->field.type);
}

std::size_t DI::PendingPromiseCount() {
    auto& list = CurrentDIState().lateInjectList;
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& args) { return static_cast<bool>(args->dependant); }));
}
