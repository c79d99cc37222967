#pragma once
// An integer box of pixels: from (x, y) to (x2, y2), the far edges excluded. Scaling by a float
// scales all four numbers and truncates each toward zero, so a box divided and multiplied again
// may shrink by a pixel.
//
//     AABB area{40, 670, 1040, 1670};
//     AABB box = area / 2.0f;        // x: 20, y: 335, w: 500, h: 500
//     std::string text = box.ToString();

#include <cstdint>
#include <string>

namespace QRHarbor {

struct AABB {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;

    // Clamped to the 32-bit range.
    std::int32_t w() const;
    std::int32_t h() const;

    // Each number scaled and truncated toward zero; results beyond the 32-bit range (or not a
    // number) are clamped to it (NaN gives 0).
    AABB operator*(float factor) const;
    AABB operator/(float divisor) const;

    // "x: 20, y: 335, w: 500, h: 500"
    std::string ToString() const;

    friend bool operator==(const AABB&, const AABB&) = default;
};

}  // namespace QRHarbor
