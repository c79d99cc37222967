#pragma once
// One channel of an interleaved 8-bit frame, cut to a rectangle and shrunk by a whole factor with
// a box filter, written top row first: the tracker's scan square from a camera frame read back
// bottom row first, in one pass and without a full-size copy.
//
//     // The red channel of the centred 1000 x 1000 square of a 1920 x 1080 RGB frame, halved.
//     std::vector<uint8_t> grey;
//     ChannelDownscaler::Downscale({rgb, 1920, 1080, 3, /*bottomRowFirst*/ true}, 0, 460, 40, 1000, 1000, 2, grey);

#include <cstdint>
#include <vector>

namespace eng {

struct InterleavedFrame {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
    bool bottomRowFirst = false;
};

class ChannelDownscaler {
public:
    // (x, y, w, h): the rectangle in top-row-first coordinates. The output is (w / factor) x
    // (h / factor), each value the rounded mean of its factor x factor block. Throws
    // std::invalid_argument for a rectangle outside the frame, a bad channel or a factor below 1.
    static void Downscale(const InterleavedFrame& frame, int channel, int x, int y, int w, int h, int factor,
                          std::vector<uint8_t>& out);
};

}  // namespace eng
