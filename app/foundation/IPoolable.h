#pragma once
// An element of a Pool that wants to know its state: told when the pool creates it, frees it and
// hands it out, and given a callback that returns it to its pool.

#include <functional>

namespace Tools {

class IPoolable {
public:
    virtual ~IPoolable() = default;

    virtual void Initialize() = 0;
    virtual void OnFree() = 0;
    virtual void OnUse() = 0;

    virtual bool IsActive() const = 0;
    virtual void SetIsActive(bool value) = 0;

    // Returns the element to the pool that made it; a no-op once that pool is gone.
    virtual const std::function<void()>& RequestReturn() const = 0;
    virtual void SetRequestReturn(std::function<void()> value) = 0;
};

}  // namespace Tools
