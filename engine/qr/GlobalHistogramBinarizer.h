#pragma once
// The QR decoder's global-histogram binarization, bit for bit: one threshold for the whole
// image, taken from a 32-bucket histogram of four rows (at 1/5 .. 4/5 of the height, over the
// middle three fifths of each row). The threshold is the low valley between the two main peaks,
// nearer the light one; a pixel is black when its value is below it.
//
// `inverted` binarizes 255 - value without making that image: a light code on dark ground then
// comes out with its light modules black, as the decoder sees the inverted picture.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/qr/BitImage.h"
#include "engine/qr/GreyView.h"

namespace eng {

class GlobalHistogramBinarizer {
public:
    static constexpr int kBuckets = 32;
    static constexpr int kShift = 3;  // 8 bits of luminance into 32 buckets
    using Histogram = std::array<uint16_t, kBuckets>;

    // The black point (a luminance, a multiple of 8), or nothing when the two peaks are at most two
    // buckets apart: too little contrast to pick a threshold.
    static std::optional<int> EstimateBlackPoint(const Histogram& buckets);

    static Histogram SampleHistogram(const GreyView& grey, bool inverted);

    // Nothing when the image has too little contrast (the decoder then finds no code either).
    static std::optional<int> BlackPoint(const GreyView& grey, bool inverted);

    // False, leaving `out` empty, when there is no black point.
    static bool Binarize(const GreyView& grey, bool inverted, BitImage& out);

    // With a known black point.
    static void Threshold(const GreyView& grey, bool inverted, int blackPoint, BitImage& out);
};

}  // namespace eng
