#pragma once
// A colour with 8-bit channels, as stored in RGBA32 textures and pictures.
//
// Color -> Color32 clamps each channel to [0, 1] and rounds channel * 255 to the nearest byte
// (halves to even; NaN gives 0). Color32 -> Color divides by 255, so a byte survives the round
// trip. `==` is exact.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/math/Color.h"

namespace eng {

class Color32 {
public:
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    explicit Color32(Color c);
    constexpr explicit operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    std::uint8_t& operator[](int index);
    std::uint8_t operator[](int index) const;

    // Channel by channel, rounded to the nearest byte; t is clamped to [0, 1].
    static Color32 Lerp(Color32 x, Color32 y, float t);
    static Color32 LerpUnclamped(Color32 x, Color32 y, float t);

    friend constexpr bool operator==(Color32 x, Color32 y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }

    // "RGBA(255, 255, 255, 255)", for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, Color32 c);

}  // namespace eng
