#pragma once
// Base of everything the engine can destroy: scene objects and components.
//
// Every object owns a life token, a small shared cell that reads "alive" until the engine destroys
// the object. Weak handles (`Ref<T>`, Ref.h) hold the token, never ownership, so a handle to a
// destroyed object reads as null instead of dangling:
//
//   eng::Ref<Page> page = somePage;   // any number of handles
//   eng::Destroy(somePage);           // deferred to the end of the frame
//   ...                               // after that frame's destroy phase:
//   if (page) page->Show();           // false: the handle reads as null
//
// The token is the only state shared between handles and the object; it is not thread-safe and is
// used on the main thread only.

#include <memory>
#include <string>
#include <string_view>

namespace eng {

namespace detail {
struct LifeToken {
    bool alive = true;
};
}  // namespace detail

class Object {
public:
    Object() : token(std::make_shared<detail::LifeToken>()) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsAlive() const { return token->alive; }
    // The simple class name of the exact run-time type ("QRManager").
    const std::string& TypeName() const;

    const std::shared_ptr<detail::LifeToken>& LifeToken() const { return token; }

protected:
    // Called by the engine when the object is destroyed; every handle reads null from then on.
    void MarkDead() { token->alive = false; }
    friend class Engine;

private:
    std::shared_ptr<detail::LifeToken> token;
};

}  // namespace eng
