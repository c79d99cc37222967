/*
 * Averages square blocks of one channel into a smaller grey picture. Downscale checks its
 * arguments, then builds for each output row a table of `factor` source row pointers and hands it
 * to Kernel. The crop, the channel and the row order are all settled in those pointers, so Kernel
 * only steps from pixel to pixel.
 */
#include "engine/image/ChannelDownscaler.h"

#include <stdexcept>

namespace eng {

namespace {

// One output row: the rounded mean of each factor x factor block. F is the factor when known at
// compile time (the common 1 to 4), 0 for a run-time `factor`.
template <int F>
void Kernel(const uint8_t* const* rows, int channels, int outW, uint8_t* dst, int factor = F) {
    // For F above 0 this is known at compile time, which lets the compiler unroll the block loops.
    const int f = F > 0 ? F : factor;
    const unsigned area = static_cast<unsigned>(f * f);
    const std::size_t step = static_cast<std::size_t>(channels);
    for (int ox = 0; ox < outW; ++ox) {
        const std::size_t base = static_cast<std::size_t>(ox) * static_cast<std::size_t>(f) * step;
        // The largest sum, at factor 64, is 64 * 64 * 255 = 1044480, which an unsigned holds
        // easily.
        unsigned sum = 0;
        for (int k = 0; k < f; ++k)
            for (int j = 0; j < f; ++j) sum += rows[k][base + static_cast<std::size_t>(j) * step];
        // Half the area is added to round to the nearest value: a 2 x 2 block with sum 10 gives
        // (10 + 2) / 4 = 3, where plain division gives 2.
        dst[ox] = static_cast<uint8_t>((sum + area / 2) / area);
    }
}

}  // namespace

void ChannelDownscaler::Downscale(const InterleavedFrame& frame, int channel, int x, int y, int w, int h, int factor,
                                  std::vector<uint8_t>& out) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.channels <= 0)
        throw std::invalid_argument("ChannelDownscaler: no frame");
    if (channel < 0 || channel >= frame.channels) throw std::invalid_argument("ChannelDownscaler: bad channel");
    if (factor < 1 || factor > 64) throw std::invalid_argument("ChannelDownscaler: bad factor");
    // The subtractions cannot overflow, as x + w could. A side of at least `factor` means the
    // output has at least one pixel.
    if (x < 0 || y < 0 || w < factor || h < factor || x > frame.width - w || y > frame.height - h)
        throw std::invalid_argument("ChannelDownscaler: rectangle outside the frame");
    // A remainder is cut off at the right and the bottom: a width of 1001 at factor 2 gives 500,
    // and the last column is not read.
    const int outW = w / factor, outH = h / factor;
    out.resize(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.channels);
    // 64 is also the largest factor accepted above; the two limits must change together.
    const uint8_t* rows[64];
    for (int oy = 0; oy < outH; ++oy) {
        for (int k = 0; k < factor; ++k) {
            const int top = y + oy * factor + k;  // top-row-first row of the frame
            // In a frame of 1080 rows stored bottom first, row 40 from the top is stored row 1080
            // - 1 - 40 = 1039.
            const int stored = frame.bottomRowFirst ? frame.height - 1 - top : top;
            rows[k] = frame.pixels + static_cast<std::size_t>(stored) * rowBytes +
                      static_cast<std::size_t>(x) * static_cast<std::size_t>(frame.channels) +
                      static_cast<std::size_t>(channel);
        }
        uint8_t* dst = out.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(outW);
        switch (factor) {
            case 1: Kernel<1>(rows, frame.channels, outW, dst); break;
            case 2: Kernel<2>(rows, frame.channels, outW, dst); break;
            case 3: Kernel<3>(rows, frame.channels, outW, dst); break;
            case 4: Kernel<4>(rows, frame.channels, outW, dst); break;
            default: Kernel<0>(rows, frame.channels, outW, dst, factor); break;
        }
    }
}

}  // namespace eng
