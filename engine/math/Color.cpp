/*
 * Gives range-checked channel access and two text forms: ToString rounds to three decimals, while
 * operator<< prints each float in fmt's shortest form that reads back to the same value.
 */
#include "engine/math/Color.h"

#include <fmt/format.h>

#include <ostream>
#include <stdexcept>

namespace eng {

float& Color::operator[](int index) {
    switch (index) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        case 3: return a;
        default: throw std::out_of_range("Color index " + std::to_string(index) + " is not 0 to 3");
    }
}

// Shares the switch above; the channel is returned by value, so a const colour stays unwritten.
float Color::operator[](int index) const { return const_cast<Color&>(*this)[index]; }

std::string Color::ToString() const { return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a); }

std::ostream& operator<<(std::ostream& out, Color c) { return out << fmt::format("RGBA({}, {}, {}, {})", c.r, c.g, c.b, c.a); }

}  // namespace eng
