#pragma once
// Binds a component of the UI to each opening of the map scene: `onOpened` runs every time the
// scene "Map" opens (its services are then registered), for as long as `owner` lives. The list
// panels and the search bar live in the UI scene and outlive any one map.

#include <functional>

namespace eng {
class Object;
}

class MapSceneAttachment {
public:
    static constexpr const char* kMapScene = "Map";

    // Without a start-up manager (a test's scene) nothing is subscribed; the owner binds itself.
    static void Follow(const eng::Object& owner, std::function<void()> onOpened);
};
