#pragma once
// GetComponent for the lookups a layout pass or a hit test repeats on every object of a long
// list: the same answer as SceneObject::GetComponent<T> (the first live component that is a T),
// but which of the types a run-time type is gets worked out once per type and remembered, so a
// miss costs a pointer comparison instead of a dynamic_cast walking the class chain. One scan of
// an object's components answers for all the types at once.
//
//   auto* rect = eng::ComponentTypeCache<RectTransform>::Find(object);
//   auto [element, group] = eng::ComponentTypeCache<LayoutElement, LayoutGroup>::FindAll(object);

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "engine/core/SceneObject.h"

namespace eng {

template <class... Ts>
class ComponentTypeCache {
    static_assert(sizeof...(Ts) > 0 && sizeof...(Ts) <= 16);
    static_assert((std::is_base_of_v<Component, Ts> && ...));

public:
    using Found = std::tuple<Ts*...>;

    // For each type, the first live component of the object that is one (or null).
    static Found FindAll(const SceneObject& object) {
        Found found{};
        for (auto& c : object.Components()) {
            unsigned kinds = Kinds(*c);
            if (kinds && c->IsAlive()) Assign(found, kinds, c.get(), std::index_sequence_for<Ts...>{});
        }
        return found;
    }

    using First = std::tuple_element_t<0, std::tuple<Ts...>>;

    static First* Find(const SceneObject& object)
        requires(sizeof...(Ts) == 1)
    {
        for (auto& c : object.Components())
            if (Kinds(*c) && c->IsAlive()) return static_cast<First*>(c.get());
        return nullptr;
    }

    // Bit i set: the component is a Ts[i].
    static unsigned Kinds(const Component& component) {
        const std::type_info* type = &typeid(component);
        // Per thread (engines of tests may run on several); plain data, so no guard on each access.
        struct Entry {
            const std::type_info* type;
            unsigned kinds;
        };
        static constexpr int kSlots = 64;
        thread_local Entry known[kSlots];
        thread_local int count = 0;
        for (int i = 0; i < count; ++i)
            if (known[i].type == type) return known[i].kinds;
        unsigned kinds = Classify(component, std::index_sequence_for<Ts...>{});
        if (count < kSlots) known[count++] = {type, kinds};
        return kinds;
    }

private:
    template <std::size_t... I>
    static unsigned Classify(const Component& component, std::index_sequence<I...>) {
        return ((dynamic_cast<const Ts*>(&component) ? 1u << I : 0u) | ...);
    }

    template <std::size_t... I>
    static void Assign(Found& found, unsigned kinds, Component* component, std::index_sequence<I...>) {
        ((((kinds >> I) & 1u) && !std::get<I>(found) ? void(std::get<I>(found) = static_cast<Ts*>(component))
                                                      : void()),
         ...);
    }
};

}  // namespace eng
