#include "engine/image/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace eng {

namespace {

struct Tap {
    int index;
    float weight;
};

// For each output position, the source positions and their weights: the exact share of each
// covered source pixel when shrinking, the two nearest neighbours when enlarging.
std::vector<std::vector<Tap>> ResampleTaps(int sourceSize, int targetSize) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(targetSize));
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        auto& list = taps[static_cast<std::size_t>(i)];
        if (scale > 1.0) {
            const double left = i * scale;
            const double right = (i + 1) * scale;
            for (int s = static_cast<int>(std::floor(left)); s < static_cast<int>(std::ceil(right)); ++s) {
                const double weight = std::min(right, s + 1.0) - std::max(left, static_cast<double>(s));
                if (weight > 0) list.push_back({std::clamp(s, 0, sourceSize - 1), static_cast<float>(weight / scale)});
            }
        } else {
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, sourceSize - 1.0);
            const int low = static_cast<int>(std::floor(centre));
            const int high = std::min(low + 1, sourceSize - 1);
            const double fraction = centre - low;
            list.push_back({low, static_cast<float>(1.0 - fraction)});
            if (high != low && fraction > 0) list.push_back({high, static_cast<float>(fraction)});
        }
    }
    return taps;
}

}  // namespace

Image ImageResampler::Resize(const Image& source, int width, int height) {
    if (source.Empty() || width < 1 || height < 1) return {};
    if (width == source.Width() && height == source.Height()) return source;
    const int channels = source.Channels();
    const auto columns = ResampleTaps(source.Width(), width);
    const auto rows = ResampleTaps(source.Height(), height);

    // Row by row: the source rows an output row covers are summed into one row of floats, which
    // the horizontal pass then shrinks. Only one row is held beside the two images, so scaling a
    // large picture takes no more memory than the picture itself.
    Image result(width, height, source.Format());
    const std::size_t sourceRow = source.RowBytes();
    std::vector<float> accumulator(sourceRow);
    for (int y = 0; y < height; ++y) {
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
            const uint8_t* in = source.Row(tap.index);
            for (std::size_t i = 0; i < sourceRow; ++i) accumulator[i] += tap.weight * in[i];
        }
        uint8_t* out = result.Row(y);
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& tap : columns[static_cast<std::size_t>(x)]) {
                const float* pixel = accumulator.data() + static_cast<std::size_t>(tap.index) * static_cast<std::size_t>(channels);
                for (int c = 0; c < channels; ++c) sum[c] += tap.weight * pixel[c];
            }
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = static_cast<uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
        }
    }
    return result;
}

}  // namespace eng
