/*
 * Finds one black point for a whole grey picture and turns the picture into black and white with
 * it. Binarize has a few rows sampled into a histogram, takes the valley between its dark and
 * light peaks as the point, and passes that to Threshold. Pixels strictly below the point become
 * black, after mirroring the levels if `inverted` is set.
 */
#include "engine/qr/GlobalHistogramBinarizer.h"

#include <algorithm>

namespace eng {

std::optional<int> GlobalHistogramBinarizer::EstimateBlackPoint(const Histogram& buckets) {
    // The tallest peak, the first one on ties.
    const auto tallest = std::max_element(buckets.begin(), buckets.end());
    int firstPeak = static_cast<int>(tallest - buckets.begin());
    const int maxCount = *tallest;

    // The second peak favours distance from the first: count times distance squared.
    int secondPeak = 0;
    int secondScore = 0;
    for (int x = 0; x < kBuckets; ++x) {
        const int distance = x - firstPeak;
        // Ten samples at distance 6 score 360 and beat fifty at distance 2 with 200, so a
        // neighbour of the tallest peak rarely wins.
        const int score = buckets[x] * distance * distance;
        if (score > secondScore) {
            secondPeak = x;
            secondScore = score;
        }
    }
    if (firstPeak > secondPeak) std::swap(firstPeak, secondPeak);
    // Peaks this close offer too little contrast. An empty histogram ends here as well, with both
    // peaks at 0.
    if (secondPeak - firstPeak <= kBuckets / 16) return std::nullopt;

    // A low valley between them, nearer the light peak; scanned from the light side, first best wins.
    int bestValley = secondPeak - 1;
    int bestScore = -1;
    for (int x = secondPeak - 1; x > firstPeak; --x) {
        const int fromFirst = x - firstPeak;
        // With peaks at 4 and 10 and equal counts between them, buckets 9, 8 and 7 weigh 25, 32
        // and 27, so 8 wins.
        const int score = fromFirst * fromFirst * (secondPeak - x) * (maxCount - buckets[x]);
        if (score > bestScore) {
            bestValley = x;
            bestScore = score;
        }
    }
    return bestValley << kShift;
}

GlobalHistogramBinarizer::Histogram GlobalHistogramBinarizer::SampleHistogram(const GreyView& grey, bool inverted) {
    Histogram buckets{};
    // Samples the middle three fifths of four rows: at 50 x 100, columns 10 to 39 of rows 20, 40,
    // 60 and 80. A width of 1 yields no samples.
    const int left = grey.width / 5;
    const int right = grey.width * 4 / 5;
    for (int k = 1; k < 5; ++k) {
        const uint8_t* row = grey.Row(grey.height * k / 5);
        for (int x = left; x < right; ++x) {
            const int value = row[static_cast<std::ptrdiff_t>(x) * grey.pixelStride];
            // 16-bit counts, wrapping as the decoder's do.
            ++buckets[(inverted ? 255 - value : value) >> kShift];
        }
    }
    return buckets;
}

std::optional<int> GlobalHistogramBinarizer::BlackPoint(const GreyView& grey, bool inverted) {
    if (grey.Empty()) return std::nullopt;
    auto point = EstimateBlackPoint(SampleHistogram(grey, inverted));
    // A point of 0 would leave no pixel black, as nothing lies below it.
    if (!point || *point <= 0) return std::nullopt;
    return point;
}

bool GlobalHistogramBinarizer::Binarize(const GreyView& grey, bool inverted, BitImage& out) {
    const auto blackPoint = BlackPoint(grey, inverted);
    if (!blackPoint) {
        out = BitImage();
        return false;
    }
    Threshold(grey, inverted, *blackPoint, out);
    return true;
}

namespace {

// One row; `Stride` is fixed for the common layouts so that the loop vectorises.
template <int Stride>
void ThresholdRow(const uint8_t* in, int stride, int width, bool inverted, int blackPoint, uint8_t* bits) {
    const int step = Stride > 0 ? Stride : stride;
    // Both loops make the pixel byte from the comparison without a branch: true gives 1 - 1 = 0,
    // black; false gives -1, which the cast turns into 255, white.
    if (inverted) {
        // 255 - v < p  <=>  v > 255 - p
        const int limit = 255 - blackPoint;
        for (int x = 0; x < width; ++x) bits[x] = static_cast<uint8_t>((in[x * step] > limit) - 1);
    } else {
        for (int x = 0; x < width; ++x) bits[x] = static_cast<uint8_t>((in[x * step] < blackPoint) - 1);
    }
}

}  // namespace

void GlobalHistogramBinarizer::Threshold(const GreyView& grey, bool inverted, int blackPoint, BitImage& out) {
    // A buffer of the right size is reused; its old content does not matter because the loop
    // writes every pixel.
    if (out.Width() != grey.width || out.Height() != grey.height) out = BitImage(grey.width, grey.height);
    for (int y = 0; y < grey.height; ++y) {
        uint8_t* bits = out.Row(y);
        const uint8_t* in = grey.Row(y);
        switch (grey.pixelStride) {
        case 1: ThresholdRow<1>(in, 1, grey.width, inverted, blackPoint, bits); break;
        case 3: ThresholdRow<3>(in, 3, grey.width, inverted, blackPoint, bits); break;
        case 4: ThresholdRow<4>(in, 4, grey.width, inverted, blackPoint, bits); break;
        default: ThresholdRow<0>(in, grey.pixelStride, grey.width, inverted, blackPoint, bits); break;
        }
    }
}

}  // namespace eng
