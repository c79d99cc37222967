/*
 * Covers float colours and their byte counterpart, including the conversions between them. Float
 * results are mostly compared with the tolerant ==, while ExactlyEqual is used for the constants;
 * byte colours are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"

namespace {

using eng::Color;
using eng::Color32;

TEST(ColorTest, ConstantsLerpAndEquality) {
    EXPECT_TRUE(Color::ExactlyEqual(Color::White, Color(1, 1, 1, 1)));
    EXPECT_TRUE(Color::ExactlyEqual(Color::Clear, Color(0, 0, 0, 0)));
    EXPECT_EQ(Color::Black.a, 1.0f);
    EXPECT_EQ(Color(0.2f, 0.3f, 0.4f).a, 1.0f) << "opaque unless told otherwise";
    EXPECT_TRUE(Color::Lerp(Color::Black, Color::White, 0.5f) == Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(Color::Lerp(Color::Black, Color::White, 3.0f) == Color::White);
    EXPECT_TRUE(Color::Lerp(Color::Clear, Color::Red, -1.0f) == Color::Clear);
    // The factor 2 is not clamped, so it runs past Gray to White.
    EXPECT_TRUE(Color::LerpUnclamped(Color::Black, Color::Gray, 2.0f) == Color::White);
    // Brackets the tolerance of ==: a difference of 0.000005 in one channel is equal, 0.00002 is
    // not.
    EXPECT_TRUE(Color(0.5f, 0.5f, 0.5f, 1) == Color(0.500005f, 0.5f, 0.5f, 1));
    EXPECT_FALSE(Color(0.5f, 0.5f, 0.5f, 1) == Color(0.50002f, 0.5f, 0.5f, 1));
    EXPECT_TRUE(Color::Red * Color::Yellow == Color::Red);
    EXPECT_TRUE(Color::White.WithAlpha(0.25f) == Color(1, 1, 1, 0.25f));
    EXPECT_NEAR(Color::White.Grayscale(), 1.0f, 1e-6f);
    EXPECT_EQ(Color(0.1f, 0.7f, 0.3f).MaxColorComponent(), 0.7f);
    Color c = Color::Blue;
    c[0] = 0.5f;
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_THROW(c[4], std::out_of_range);
}

TEST(ColorTest, Color32ClampsRoundsAndRoundTrips) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // Values are clamped, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.999 gives
    // 254.745 and so 255. NaN becomes 0.
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {1.5f, 255}, {-0.2f, 0}, {std::nanf(""), 0}, {0.2f, 51}, {0.999f, 255},
    };
    for (const Case& c : cases) {
        Color32 converted{Color(c.value, 0, 0, 1)};
        // The casts make a failure print numbers rather than characters.
        EXPECT_EQ(int(converted.r), int(c.byte)) << c.value;
        EXPECT_EQ(int(converted.a), 255);
    }
    // Runs through the whole byte range, so no value may drift on its way to float and back.
    for (int value = 0; value < 256; ++value) {
        auto byte = static_cast<std::uint8_t>(value);
        Color32 original{byte, std::uint8_t(255 - value), byte, 255};
        EXPECT_EQ(Color32(static_cast<Color>(original)), original) << value;
    }
    EXPECT_TRUE(static_cast<Color>(Color32(255, 0, 255, 0)) == Color(1, 0, 1, 0));
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 100, 10, 2}, 0.5f), Color32(128, 50, 5, 1));
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 4.0f), Color32(255, 255, 255, 255));
    // The factor is left alone but the channels still saturate: 100 + 3 * 100 = 400 is stored as
    // 255 instead of wrapping.
    EXPECT_EQ(Color32::LerpUnclamped({100, 100, 100, 100}, {200, 200, 200, 200}, 3.0f), Color32(255, 255, 255, 255));
    EXPECT_EQ(Color32(1, 2, 3, 4).ToString(), "RGBA(1, 2, 3, 4)");
}

}  // namespace
