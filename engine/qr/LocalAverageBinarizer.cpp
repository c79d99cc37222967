#include "engine/qr/LocalAverageBinarizer.h"

#include <algorithm>
#include <vector>

#include "engine/qr/GlobalHistogramBinarizer.h"

namespace eng {

bool LocalAverageBinarizer::Binarize(const GreyView& grey, bool inverted, BitImage& out) {
    const int w = grey.width, h = grey.height;
    if (w < kMinSide || h < kMinSide) return GlobalHistogramBinarizer::Binarize(grey, inverted, out);
    auto value = [&](int x, int y) -> int {
        const int v = grey.At(x, y);
        return inverted ? 255 - v : v;
    };
    const int blocksX = (w + kBlock - 1) / kBlock, blocksY = (h + kBlock - 1) / kBlock;
    std::vector<int> black(static_cast<std::size_t>(blocksX) * static_cast<std::size_t>(blocksY));
    auto at = [&](int bx, int by) -> int& { return black[static_cast<std::size_t>(by) * blocksX + bx]; };
    for (int by = 0; by < blocksY; ++by) {
        // The last block of a row or column overlaps the one before it to stay inside.
        const int y0 = std::min(by * kBlock, h - kBlock);
        for (int bx = 0; bx < blocksX; ++bx) {
            const int x0 = std::min(bx * kBlock, w - kBlock);
            int sum = 0, low = 255, high = 0;
            for (int y = y0; y < y0 + kBlock; ++y)
                for (int x = x0; x < x0 + kBlock; ++x) {
                    const int v = value(x, y);
                    sum += v;
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            int point = sum / (kBlock * kBlock);
            if (high - low <= kMinDynamicRange) {
                point = low / 2;
                if (bx > 0 && by > 0) {
                    const int neighbours = (at(bx, by - 1) + 2 * at(bx - 1, by) + at(bx - 1, by - 1)) / 4;
                    if (low < neighbours) point = neighbours;
                }
            }
            at(bx, by) = point;
        }
    }
    out = BitImage(w, h);
    for (int by = 0; by < blocksY; ++by) {
        const int y0 = std::min(by * kBlock, h - kBlock);
        const int top = std::clamp(by, 2, blocksY - 3);
        for (int bx = 0; bx < blocksX; ++bx) {
            const int x0 = std::min(bx * kBlock, w - kBlock);
            const int left = std::clamp(bx, 2, blocksX - 3);
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) sum += at(left + dx, top + dy);
            const int threshold = sum / 25;
            for (int y = y0; y < y0 + kBlock; ++y) {
                uint8_t* row = out.Row(y);
                for (int x = x0; x < x0 + kBlock; ++x) row[x] = value(x, y) <= threshold ? 0 : 255;
            }
        }
    }
    return true;
}

}  // namespace eng
