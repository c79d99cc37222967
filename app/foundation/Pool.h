#pragma once
// An object pool: elements made by a factory move between a free list and a used list instead of
// being made and destroyed each time. Both lists take new entries at the front.
//
//   Tools::Pool<eng::Ref<Dot>> dots;
//   dots.SetFactory([&] { return eng::Ref<Dot>(&strip.CreateChild("dot").Add<Dot>()); });
//   dots.OnFree([](const eng::Ref<Dot>& d) { d->GetSceneObject().SetActive(false); });
//   eng::Ref<Dot> dot;
//   if (dots.GetElement(dot)) ...;      // makes ExpansionStep more when none is free
//   dots.ReturnElement(dot);
//
// `T` is a handle: a pointer, a shared pointer or an eng::Ref, compared with ==. Elements whose
// target is an IPoolable are told their state (IPoolable.h). Main thread only.

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

#include "app/foundation/IPoolable.h"
#include "engine/core/Log.h"
#include "engine/core/TypeName.h"

namespace Tools {

namespace detail {
// The IPoolable behind a handle, or null.
template <class T>
IPoolable* AsPoolable(const T& element) {
    if constexpr (std::is_pointer_v<T>) {
        using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_base_of_v<IPoolable, Target>) return element;
        else if constexpr (std::is_polymorphic_v<Target>) return dynamic_cast<IPoolable*>(element);
        else return nullptr;
    } else if constexpr (requires { element.Get(); }) {
        return AsPoolable(element.Get());
    } else if constexpr (requires { element.get(); }) {
        return AsPoolable(element.get());
    } else {
        return nullptr;
    }
}

// What an element's return callback holds of it: the element itself, or a weak pointer for shared
// ones, since the element holds the callback.
template <class T>
struct ReturnHandle {
    static const T& Hold(const T& element) { return element; }
    static bool Lock(const T& held, T& out) {
        out = held;
        return true;
    }
};
template <class U>
struct ReturnHandle<std::shared_ptr<U>> {
    static std::weak_ptr<U> Hold(const std::shared_ptr<U>& element) { return element; }
    static bool Lock(const std::weak_ptr<U>& held, std::shared_ptr<U>& out) {
        out = held.lock();
        return out != nullptr;
    }
};
}  // namespace detail

template <class T>
class Pool {
public:
    using Callback = std::function<void(const T&)>;
    using Factory = std::function<T()>;

    // Make new elements when none is free, ExpansionStep at a time.
    bool AutoExpand = true;
    int ExpansionStep = 10;

    Pool() = default;
    virtual ~Pool() = default;
    // Elements hold return callbacks that refer to this pool.
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    virtual int FreeCount() const { return static_cast<int>(free.size()); }
    virtual int UsedCount() const { return static_cast<int>(used.size()); }

    // Told of every element that becomes free.
    virtual const Callback& OnFree() const { return onFree; }
    virtual void OnFree(Callback value) { onFree = std::move(value); }
    // Told of every element that is handed out.
    virtual const Callback& OnUse() const { return onUse; }
    virtual void OnUse(Callback value) { onUse = std::move(value); }

    virtual void SetFactory(Factory value) { factory = std::move(value); }

    // Moves `e` towards the free list: out of `used` (when `remove`), to the front of `free`
    // (when `add`; `fastAdd` skips the test that keeps an element from being listed twice), and
    // marks it free.
    virtual void FreeElement(const T& e, bool remove, bool add, bool fastAdd) {
        if (remove) RemoveFirst(used, e);
        if (add && (fastAdd || !Contains(free, e))) free.push_front(e);
        MarkFree(e);
    }
    // The same towards the used list, marking `e` in use.
    virtual void UseElement(const T& e, bool remove, bool add, bool fastAdd) {
        if (remove) RemoveFirst(free, e);
        if (add && (fastAdd || !Contains(used, e))) used.push_front(e);
        MarkUse(e);
    }

    // Makes `count` elements with the factory and frees them.
    virtual void CreateElements(int count) {
        if (count <= 0) return;
        if (!factory) {
            eng::Log::Error("Pool of {} has no factory: no elements were created", eng::TypeName<T>());
            return;
        }
        std::weak_ptr<Pool*> pool = self;
        for (int i = 0; i < count; ++i) {
            T element = factory();
            if (IPoolable* poolable = detail::AsPoolable(element)) {
                poolable->Initialize();
                poolable->SetRequestReturn([pool, held = detail::ReturnHandle<T>::Hold(element)] {
                    auto alive = pool.lock();
                    T e{};
                    if (alive && detail::ReturnHandle<T>::Lock(held, e)) (*alive)->ReturnElement(e);
                });
            }
            FreeElement(element, false, true, true);
        }
    }

    // `count` elements: those in use first (in list order, marked free and in use again so their
    // owners reset them), then new ones from GetElement. Fewer when the pool cannot give more.
    virtual std::vector<T> RecyclePool(int count) {
        std::vector<T> result;
        if (count <= 0) return result;
        result.reserve(static_cast<size_t>(count));
        std::vector<T> inUse(used.begin(), used.end());
        for (auto& e : inUse) {
            if (static_cast<int>(result.size()) == count) break;
            MarkFree(e);
            MarkUse(e);
            result.push_back(e);
        }
        while (static_cast<int>(result.size()) < count) {
            T e{};
            if (!GetElement(e)) break;
            result.push_back(std::move(e));
        }
        return result;
    }

    // Hands out the first free element (making more first when none is free and AutoExpand is
    // on). False, with `element` untouched, when there is none.
    virtual bool GetElement(T& element) {
        if (free.empty() && AutoExpand) CreateElements(ExpansionStep);
        if (free.empty()) return false;
        T e = free.front();
        UseElement(e, true, true, true);
        element = std::move(e);
        return true;
    }

    virtual void ReturnElement(const T& element) { FreeElement(element, true, true, false); }

    virtual void ReturnAll() {
        std::vector<T> inUse(used.begin(), used.end());
        for (auto& e : inUse) FreeElement(e, false, true, true);
        used.clear();
    }

    // callback(element, index) for each element in use, in list order.
    virtual void IterateAllUsed(const std::function<void(const T&, int)>& callback) {
        std::vector<T> inUse(used.begin(), used.end());
        int index = 0;
        for (auto& e : inUse) callback(e, index++);
    }

protected:
    void MarkFree(const T& e) {
        if (IPoolable* poolable = detail::AsPoolable(e)) {
            poolable->SetIsActive(false);
            poolable->OnFree();
        }
        if (onFree) onFree(e);
    }
    void MarkUse(const T& e) {
        if (IPoolable* poolable = detail::AsPoolable(e)) {
            poolable->SetIsActive(true);
            poolable->OnUse();
        }
        if (onUse) onUse(e);
    }
    static bool Contains(const std::list<T>& list, const T& e) { return std::find(list.begin(), list.end(), e) != list.end(); }
    static void RemoveFirst(std::list<T>& list, const T& e) {
        auto it = std::find(list.begin(), list.end(), e);
        if (it != list.end()) list.erase(it);
    }

    std::list<T> free;
    std::list<T> used;
    Callback onFree;
    Callback onUse;
    Factory factory;

private:
    // What return callbacks hold: they do nothing once the pool is gone.
    std::shared_ptr<Pool*> self = std::make_shared<Pool*>(this);
};

}  // namespace Tools
