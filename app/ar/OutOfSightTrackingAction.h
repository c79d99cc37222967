#pragma once
// What happens to a target's content once its image is no longer fully tracked. Every action but
// Raw waits until the content's bounds have left the camera's view.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FieldVisitor.h"

enum class OutOfSightTrackingAction : std::int32_t {
    KeepTracking = 0,  // hide the UI, freeze the content where it was in the world
    Discard = 1,       // destroy the content
    Cooldown = 2,      // hide the UI; destroy the content unless the image is seen again in time
    Raw = 3,           // destroy the content as soon as tracking is less than full, even in view
};

template <>
struct eng::EnumNames<OutOfSightTrackingAction> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names{
            {"KeepTracking", 0}, {"Discard", 1}, {"Cooldown", 2}, {"Raw", 3}};
        return names;
    }
};
