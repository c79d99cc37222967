#include "engine/image/ChannelDownscaler.h"

#include <algorithm>
#include <stdexcept>

namespace eng {

void ChannelDownscaler::Downscale(const InterleavedFrame& frame, int channel, int x, int y, int w, int h, int factor,
                                  std::vector<uint8_t>& out) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.channels <= 0)
        throw std::invalid_argument("ChannelDownscaler: no frame");
    if (channel < 0 || channel >= frame.channels) throw std::invalid_argument("ChannelDownscaler: bad channel");
    if (factor < 1 || factor > 64) throw std::invalid_argument("ChannelDownscaler: bad factor");
    if (x < 0 || y < 0 || w < factor || h < factor || x > frame.width - w || y > frame.height - h)
        throw std::invalid_argument("ChannelDownscaler: rectangle outside the frame");
    const int outW = w / factor, outH = h / factor;
    out.resize(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.channels);
    const int area = factor * factor;
    std::vector<uint32_t> sums(static_cast<std::size_t>(outW));
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int k = 0; k < factor; ++k) {
            const int top = y + oy * factor + k;  // top-row-first row of the frame
            const int stored = frame.bottomRowFirst ? frame.height - 1 - top : top;
            const uint8_t* row = frame.pixels + static_cast<std::size_t>(stored) * rowBytes +
                                 static_cast<std::size_t>(x) * static_cast<std::size_t>(frame.channels) +
                                 static_cast<std::size_t>(channel);
            for (int ox = 0; ox < outW; ++ox) {
                uint32_t sum = 0;
                const uint8_t* p = row + static_cast<std::size_t>(ox) * static_cast<std::size_t>(factor) *
                                             static_cast<std::size_t>(frame.channels);
                for (int j = 0; j < factor; ++j) sum += p[static_cast<std::size_t>(j) * static_cast<std::size_t>(frame.channels)];
                sums[static_cast<std::size_t>(ox)] += sum;
            }
        }
        uint8_t* dst = out.data() + static_cast<std::size_t>(oy) * static_cast<std::size_t>(outW);
        for (int ox = 0; ox < outW; ++ox)
            dst[ox] = static_cast<uint8_t>((sums[static_cast<std::size_t>(ox)] + area / 2) / area);
    }
}

}  // namespace eng
