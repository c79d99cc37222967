#pragma once
// A shared object of any type with its exact run-time type, as descriptions pass them to fields.

#include <memory>
#include <string>
#include <typeinfo>

namespace eng {

struct SharedValue {
    std::shared_ptr<void> value;
    const std::type_info* type = &typeid(void);

    template <class T>
    static SharedValue Of(std::shared_ptr<T> p) {
        return {std::static_pointer_cast<void>(std::move(p)), &typeid(T)};
    }
    explicit operator bool() const { return static_cast<bool>(value); }
};

// Loads the resources a description names ({"resource": "textures/clock.png"}) as the type the
// field wants; the content system provides one that reads bundle entries.
class ResourceResolver {
public:
    virtual ~ResourceResolver() = default;
    // The resource at `path` as `wanted`; empty with `error` set when it cannot be made.
    virtual SharedValue Resolve(const std::string& path, const std::type_info& wanted, std::string& error) = 0;
};

}  // namespace eng
