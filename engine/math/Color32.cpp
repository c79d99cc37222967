/*
 * Converts float colours to bytes, blends byte colours and prints them. Float input passes through
 * ToByte or LerpByte, which bring each result into 0 to 255 before the narrowing cast.
 */
#include "engine/math/Color32.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace eng {

namespace {

std::uint8_t ToByte(float value) {
    if (std::isnan(value)) return 0;
    // Clamping comes before scaling, so 1.2 gives 255; 0.5 becomes 127.5 and rounds to the even
    // 128.
    return static_cast<std::uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(value) * 255.0f));
}

std::uint8_t LerpByte(std::uint8_t x, std::uint8_t y, float t) {
    float value = float(x) + (float(y) - float(x)) * t;
    if (std::isnan(value)) return 0;
    // LerpUnclamped allows t outside [0, 1]: from 200 to 250 at t = 2 the value is 300, held at
    // 255 where the bare cast would wrap to 44.
    return static_cast<std::uint8_t>(Mathf::Clamp(Mathf::RoundToInt(value), 0, 255));
}

}  // namespace

Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::uint8_t& Color32::operator[](int index) {
    switch (index) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        case 3: return a;
        default: throw std::out_of_range("Color32 index " + std::to_string(index) + " is not 0 to 3");
    }
}

std::uint8_t Color32::operator[](int index) const { return const_cast<Color32&>(*this)[index]; }

Color32 Color32::LerpUnclamped(Color32 x, Color32 y, float t) {
    return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t), LerpByte(x.a, y.a, t)};
}

// A NaN t survives Clamp01 and ends as 0 in every channel.
Color32 Color32::Lerp(Color32 x, Color32 y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

std::string Color32::ToString() const { return fmt::format("RGBA({}, {}, {}, {})", r, g, b, a); }

std::ostream& operator<<(std::ostream& out, Color32 c) { return out << c.ToString(); }

}  // namespace eng
