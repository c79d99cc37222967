#pragma once
// The axis a snapping scroll view moves its content along.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/FieldVisitor.h"

namespace Kit::UI {

enum class ScrollRectDirection { Horizontal = 0, Vertical = 1 };

}  // namespace Kit::UI

template <>
struct eng::EnumNames<Kit::UI::ScrollRectDirection> {
    static const std::vector<std::pair<std::string, int>>& Values() {
        static const std::vector<std::pair<std::string, int>> names = {{"Horizontal", 0}, {"Vertical", 1}};
        return names;
    }
};
