#pragma once
// Multicast callback: handlers run in the order they were added. Invoking runs over a copy of the
// handler list, so handlers may add or remove handlers (the change applies to the next invoke).
//
// A handler added with an owner (any engine object) is skipped, and dropped, once the owner has
// been destroyed: a destroyed component is never called through an event.
//
//   page.BeforeShow.Add([this] { ... });            // plain handler
//   page.BeforeShow.Add(*this, [this] { ... });     // skipped once `this` is destroyed
//   page.BeforeShow.Invoke();

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace eng {

using EventHandlerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventHandlerId Add(Handler handler) { return Insert(std::move(handler), nullptr); }
    EventHandlerId Add(const Object& owner, Handler handler) { return Insert(std::move(handler), owner.LifeToken()); }

    // Removes one handler by id; unknown ids are ignored.
    void Remove(EventHandlerId id) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [id](auto& e) { return e.id == id; }),
                      entries.end());
    }
    void Clear() { entries.clear(); }

    // Number of live handlers (targets of the multicast callback).
    size_t Count() const {
        return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](auto& e) { return Live(e); }));
    }
    bool Empty() const { return Count() == 0; }

    void Invoke(Args... args) {
        if (entries.empty()) return;
        auto snapshot = entries;
        bool sawDead = false;
        for (auto& entry : snapshot) {
            if (!Live(entry)) {
                sawDead = true;
                continue;
            }
            if (entry.handler) entry.handler(args...);
        }
        if (sawDead) {
            entries.erase(std::remove_if(entries.begin(), entries.end(), [](auto& e) { return !Live(e); }),
                          entries.end());
        }
    }
    void operator()(Args... args) { Invoke(args...); }

private:
    struct Entry {
        EventHandlerId id;
        Handler handler;
        std::shared_ptr<detail::LifeToken> owner;  // null: not owned
    };
    static bool Live(const Entry& e) { return !e.owner || e.owner->alive; }

    EventHandlerId Insert(Handler handler, std::shared_ptr<detail::LifeToken> owner) {
        entries.push_back({++lastId, std::move(handler), std::move(owner)});
        return lastId;
    }

    std::vector<Entry> entries;
    EventHandlerId lastId = 0;
};

}  // namespace eng
