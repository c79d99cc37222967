/*
 * Checks cutting a rectangle out of one channel of an interleaved frame and shrinking it by
 * averaging square blocks. The test frame can be stored with either row first, and the rectangle
 * is given from the top in both cases, so the results must not depend on the storage order.
 */
#include "engine/image/ChannelDownscaler.h"

#include <gtest/gtest.h>

namespace {

using eng::ChannelDownscaler;
using eng::InterleavedFrame;

// A 6 x 4 RGB frame whose red value encodes the top-row-first position: 10 * row + column; green
// and blue hold other values.
std::vector<uint8_t> Frame(bool bottomRowFirst) {
    std::vector<uint8_t> rgb(6 * 4 * 3);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 6; ++col) {
            // With the bottom row first, picture row 1 is stored as row 2, so its column 2, red
            // value 12, starts at byte (2 * 6 + 2) * 3 = 42.
            const int stored = bottomRowFirst ? 3 - row : row;
            uint8_t* p = &rgb[static_cast<std::size_t>((stored * 6 + col) * 3)];
            p[0] = static_cast<uint8_t>(10 * row + col);
            p[1] = 200;
            p[2] = static_cast<uint8_t>(col);
        }
    return rgb;
}

TEST(ChannelDownscalerTest, CutsFlipsAndAveragesOneChannel) {
    for (bool bottomFirst : {false, true}) {
        const auto rgb = Frame(bottomFirst);
        std::vector<uint8_t> out;
        // Block size 1 averages nothing, so this shows the cut and the flip alone: the first value
        // is row 1, column 1.
        ChannelDownscaler::Downscale({rgb.data(), 6, 4, 3, bottomFirst}, 0, 1, 1, 3, 3, 1, out);
        EXPECT_EQ(out, (std::vector<uint8_t>{11, 12, 13, 21, 22, 23, 31, 32, 33})) << bottomFirst;
        // 2 x 2 blocks of the 4 x 4 at (2, 0): means of {2,3,12,13} = 7.5 -> 8, and so on.
        ChannelDownscaler::Downscale({rgb.data(), 6, 4, 3, bottomFirst}, 0, 2, 0, 4, 4, 2, out);
        // The other means are 9.5, 27.5 and 29.5; halves round up. The vector still held nine
        // values from the call before, so it must be resized too.
        EXPECT_EQ(out, (std::vector<uint8_t>{8, 10, 28, 30})) << bottomFirst;
        // Green is 200 throughout, so a mix-up with red or blue would show in the 3 * 2 blocks.
        ChannelDownscaler::Downscale({rgb.data(), 6, 4, 3, bottomFirst}, 1, 0, 0, 6, 4, 2, out);
        EXPECT_EQ(out, std::vector<uint8_t>(6, 200));
    }
}

TEST(ChannelDownscalerTest, RefusesRectanglesOutsideTheFrame) {
    const auto rgb = Frame(false);
    const InterleavedFrame frame{rgb.data(), 6, 4, 3, false};
    std::vector<uint8_t> out;
    // Left 1 plus width 6 reaches column 7 of a frame 6 wide.
    EXPECT_THROW(ChannelDownscaler::Downscale(frame, 0, 1, 0, 6, 4, 1, out), std::invalid_argument);
    EXPECT_THROW(ChannelDownscaler::Downscale(frame, 0, 0, -1, 2, 2, 1, out), std::invalid_argument);
    // Channels count from 0, so 3 is one past the last of an RGB frame.
    EXPECT_THROW(ChannelDownscaler::Downscale(frame, 3, 0, 0, 2, 2, 1, out), std::invalid_argument);
    EXPECT_THROW(ChannelDownscaler::Downscale(frame, 0, 0, 0, 2, 2, 0, out), std::invalid_argument);
    // A 1 x 1 rectangle does not hold a single 2 x 2 block.
    EXPECT_THROW(ChannelDownscaler::Downscale(frame, 0, 0, 0, 1, 1, 2, out), std::invalid_argument);
    EXPECT_THROW(ChannelDownscaler::Downscale({nullptr, 6, 4, 3, false}, 0, 0, 0, 2, 2, 1, out), std::invalid_argument);
}

}  // namespace
