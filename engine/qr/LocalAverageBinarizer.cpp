/*
 * Turns a grey image into black and white with a threshold that varies from block to block.
 * Binarize picks the path: small images go to the global histogram, others to a Run instance
 * chosen by pixel stride and inversion. Run first fills a grid with one black point per block, in
 * raster order because flat blocks read earlier results, and only then averages that grid into
 * thresholds and writes the output. Both passes lay the blocks out alike, so a grid entry means
 * the same pixels in each.
 */
#include "engine/qr/LocalAverageBinarizer.h"

#include <algorithm>
#include <vector>

#include "engine/qr/GlobalHistogramBinarizer.h"

namespace eng {

namespace {

// The two passes over the pixels, a band of 8 rows at a time: sums, minima and maxima down each
// column of the band first (contiguous, so the compiler vectorises them), then per block from its
// 8 columns. The layout is fixed at compile time for the common case of one byte a pixel.
template <int FixedStride, bool Inverted>
void Run(const GreyView& grey, BitImage& out) {
    // Needs both sides to be at least kMinSide, which Binarize checks: 40 pixels give 5 blocks,
    // the fewest for which the clamps to [2, blocks - 3] below have a valid range.
    constexpr int kBlock = LocalAverageBinarizer::kBlock;
    const int w = grey.width, h = grey.height;
    // FixedStride 0 stands for a stride known only at run time.
    const std::ptrdiff_t step = FixedStride > 0 ? FixedStride : grey.pixelStride;
    const int blocksX = (w + kBlock - 1) / kBlock, blocksY = (h + kBlock - 1) / kBlock;
    std::vector<int> black(static_cast<std::size_t>(blocksX) * static_cast<std::size_t>(blocksY));
    auto at = [&](int bx, int by) -> int& { return black[static_cast<std::size_t>(by) * blocksX + bx]; };
    std::vector<uint16_t> columnSum(static_cast<std::size_t>(w));
    std::vector<uint8_t> columnLow(static_cast<std::size_t>(w)), columnHigh(static_cast<std::size_t>(w));
    auto pixel = [&](const uint8_t* row, int x) -> uint8_t {
        const uint8_t v = row[x * step];
        return Inverted ? static_cast<uint8_t>(255 - v) : v;
    };
    for (int by = 0; by < blocksY; ++by) {
        // The last band (and block) overlaps the one before it to stay inside the image.
        const int y0 = std::min(by * kBlock, h - kBlock);
        std::fill(columnSum.begin(), columnSum.end(), uint16_t{0});
        std::fill(columnLow.begin(), columnLow.end(), uint8_t{255});
        std::fill(columnHigh.begin(), columnHigh.end(), uint8_t{0});
        for (int y = y0; y < y0 + kBlock; ++y) {
            const uint8_t* row = grey.Row(y);
            for (int x = 0; x < w; ++x) {
                const uint8_t v = pixel(row, x);
                // Eight rows of 255 add up to 2040, so 16 bits cannot overflow.
                columnSum[x] = static_cast<uint16_t>(columnSum[x] + v);
                columnLow[x] = std::min(columnLow[x], v);
                columnHigh[x] = std::max(columnHigh[x], v);
            }
        }
        for (int bx = 0; bx < blocksX; ++bx) {
            const int x0 = std::min(bx * kBlock, w - kBlock);
            int sum = 0, low = 255, high = 0;
            for (int x = x0; x < x0 + kBlock; ++x) {
                sum += columnSum[x];
                low = std::min<int>(low, columnLow[x]);
                high = std::max<int>(high, columnHigh[x]);
            }
            int point = sum / (kBlock * kBlock);
            // For a flat block, low 200 and high 210 give a point of 100, so its own pixels all
            // lie above it. With neighbours averaging 205, low is under that and the point becomes
            // 205.
            if (high - low <= LocalAverageBinarizer::kMinDynamicRange) {
                point = low / 2;
                if (bx > 0 && by > 0) {
                    // The left neighbour counts twice, hence the division by 4. All three entries
                    // are already final because blocks are visited left to right, top to bottom.
                    const int neighbours = (at(bx, by - 1) + 2 * at(bx - 1, by) + at(bx - 1, by - 1)) / 4;
                    if (low < neighbours) point = neighbours;
                }
            }
            at(bx, by) = point;
        }
    }
    out = BitImage(w, h);
    std::vector<uint8_t> threshold(static_cast<std::size_t>(w));
    for (int by = 0; by < blocksY; ++by) {
        const int y0 = std::min(by * kBlock, h - kBlock);
        // Near an edge the window shifts instead of shrinking, so it has 25 entries everywhere:
        // block 0 uses the same window as block 2.
        const int top = std::clamp(by, 2, blocksY - 3);
        for (int bx = 0; bx < blocksX; ++bx) {
            const int x0 = std::min(bx * kBlock, w - kBlock);
            const int left = std::clamp(bx, 2, blocksX - 3);
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) sum += at(left + dx, top + dy);
            // Black points are at most 255, and so their mean.
            std::fill_n(threshold.begin() + x0, kBlock, static_cast<uint8_t>(sum / 25));
        }
        // Rows shared by the last two bands are written twice, and the last band's thresholds win.
        for (int y = y0; y < y0 + kBlock; ++y) {
            const uint8_t* in = grey.Row(y);
            uint8_t* row = out.Row(y);
            for (int x = 0; x < w; ++x) row[x] = pixel(in, x) <= threshold[x] ? 0 : 255;
        }
    }
}

}  // namespace

bool LocalAverageBinarizer::Binarize(const GreyView& grey, bool inverted, BitImage& out) {
    const int w = grey.width, h = grey.height;
    if (w < kMinSide || h < kMinSide) return GlobalHistogramBinarizer::Binarize(grey, inverted, out);
    if (grey.pixelStride == 1) inverted ? Run<1, true>(grey, out) : Run<1, false>(grey, out);
    else if (grey.pixelStride == 3) inverted ? Run<3, true>(grey, out) : Run<3, false>(grey, out);
    else inverted ? Run<0, true>(grey, out) : Run<0, false>(grey, out);
    return true;
}

}  // namespace eng
