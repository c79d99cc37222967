#pragma once
// Weak handle to an engine object (see Object.h). Used for every reference that crosses a
// component boundary: fields set by the scene data, static `Instance` members, registry entries,
// pending callbacks.
//
// - Reads as null (`!ref`, `ref == nullptr`, `Get() == nullptr`) once the target is destroyed.
// - `->` and `*` on a null handle raise NullReferenceError, which the lifecycle wrappers log.
// - Equality compares the target, so two handles to one object are equal; a dead handle equals
//   nullptr.

#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/core/NullReferenceError.h"
#include "engine/core/Object.h"

namespace eng {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : token(target ? target->LifeToken() : nullptr), ptr(target) {}
    Ref(T& target) : Ref(&target) {}

    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : token(other.RawToken()), ptr(other.RawPointer()) {}

    T* Get() const { return token && token->alive ? ptr : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }

    void Reset() {
        token.reset();
        ptr = nullptr;
    }

    // True when the handle was set to an object that has since been destroyed.
    bool IsDangling() const { return token && !token->alive; }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(other.Get());
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* other) const { return Get() == other; }

    // For conversions between handle types; not for general use.
    const std::shared_ptr<detail::LifeToken>& RawToken() const { return token; }
    T* RawPointer() const { return ptr; }

private:
    T& Checked() const {
        T* target = Get();
        if (!target) throw NullReferenceError("The object of this reference is missing or has been destroyed.");
        return *target;
    }

    std::shared_ptr<detail::LifeToken> token;
    T* ptr = nullptr;
};

// A handle of a derived type from a handle of a base type, when the target is one (dynamic check).
template <class To, class From>
Ref<To> RefCast(const Ref<From>& from) {
    return Ref<To>(dynamic_cast<To*>(from.Get()));
}

}  // namespace eng
