#include "app/scenes/FlagPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace FlagPictures {

namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb kFlagWhite{1.0f, 1.0f, 1.0f};
constexpr Rgb kCzechRed{0.84f, 0.08f, 0.15f};
constexpr Rgb kCzechBlue{0.07f, 0.27f, 0.49f};
constexpr Rgb kBritishBlue{0.0f, 0.14f, 0.49f};
constexpr Rgb kBritishRed{0.78f, 0.06f, 0.18f};

// Fills the picture from `colourAt(u, v)` with u, v in 0..1 from the top left, averaging 4x4
// samples per pixel.
eng::Image Draw(int width, int height, const std::function<Rgb(float, float)>& colourAt) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    eng::Image image(width, height, eng::PixelFormat::Rgba32);
    constexpr int kSamples = 4;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    Rgb c = colourAt((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) / width,
                                     (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) / height);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            constexpr float kScale = 255.0f / (kSamples * kSamples);
            row[4 * x + 0] = static_cast<std::uint8_t>(std::lround(r * kScale));
            row[4 * x + 1] = static_cast<std::uint8_t>(std::lround(g * kScale));
            row[4 * x + 2] = static_cast<std::uint8_t>(std::lround(b * kScale));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

}  // namespace

eng::Image Czech(int width, int height) {
    return Draw(width, height, [](float u, float v) {
        // The wedge's tip sits at half the width on the middle line.
        if (u < 0.5f * (1.0f - std::abs(2.0f * v - 1.0f))) return kCzechBlue;
        return v < 0.5f ? kFlagWhite : kCzechRed;
    });
}

eng::Image British(int width, int height) {
    const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
    return Draw(width, height, [aspect](float u, float v) {
        // Distances in units of the flag's height, from the centre.
        float x = (u - 0.5f) * aspect;
        float y = v - 0.5f;
        float h = 1.0f;
        // The straight cross: red a fifth of the height, white edges of a fifteenth on each side.
        float straight = std::min(std::abs(x), std::abs(y));
        if (straight < h / 10) return kBritishRed;
        if (straight < h / 10 + h / 15) return kFlagWhite;
        // The diagonals, measured across each diagonal line.
        float length = std::sqrt(aspect * aspect + 1.0f);
        float d1 = (x * 1.0f - y * aspect) / length;  // top left to bottom right
        float d2 = (x * 1.0f + y * aspect) / length;  // bottom left to top right
        float diagonal = std::min(std::abs(d1), std::abs(d2));
        if (diagonal < h / 10) {
            // The red of the saltire lies on one side of each white band, turned about the centre.
            bool onFirst = std::abs(d1) < std::abs(d2);
            float across = onFirst ? d1 : d2;
            bool upperHalf = (x < 0) == (y < 0) ? onFirst : !onFirst;
            bool red = upperHalf ? (across > 0 && across < h / 15) : (across < 0 && across > -h / 15);
            return red ? kBritishRed : kFlagWhite;
        }
        return kBritishBlue;
    });
}

eng::Image Plain(int width, int height) {
    return Draw(width, height, [](float, float) { return Rgb{0.84f, 0.74f, 0.58f}; });
}

}  // namespace FlagPictures
