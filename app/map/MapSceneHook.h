#pragma once
// Binds a component of the "UI" scene to the "Map" scene each time that scene opens: the
// opening runs `onOpened`, the closing after it runs `onClosed` and subscribes to the next
// opening again (the start-up manager's scene callbacks are one-shot). Nothing runs once
// `owner` has been destroyed.

#include <functional>

namespace eng {
class Object;
}

class MapSceneHook {
public:
    static constexpr const char* kMapScene = "Map";

    // False, with a warning naming `who`, when there is no start-up manager to subscribe with.
    static bool EveryOpening(const eng::Object& owner, const char* who, std::function<void()> onOpened,
                             std::function<void()> onClosed = nullptr);
};
