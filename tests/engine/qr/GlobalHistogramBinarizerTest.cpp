// Tests the global threshold on histograms made by hand, against ZXing's own reading, and on one
// picture seen through different views. EstimateBlackPoint turns a histogram into a threshold,
// BlackPoint does the same for a view, and Binarize applies it to fill a BitImage. ZXing's
// threshold can't be read directly, so a code is drawn in a chosen grey and whether ZXing reads it
// gives the answer.
#define ZX_USE_UTF8 1
#include "engine/qr/GlobalHistogramBinarizer.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/qr/QrSymbol.h"

namespace {

using eng::GlobalHistogramBinarizer;

// A bucket covers 8 grey levels, so the result is a bucket number shifted left by 3. With peaks at
// 10 and 13, bucket 12 scores 2*2*1 = 4 against 1*1*2 = 2 for bucket 11. In the filled valley
// buckets 19 to 22 score low because they are nearly full, so 23 wins with 21*21*8 = 3528 over 18
// with 16*16*13 = 3328.
TEST(GlobalHistogramBinarizerTest, BlackPointOfHandMadeHistograms) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> counts;  // bucket, count
        std::optional<int> blackPoint;
    } cases[] = {
        // Valley score (x-2)^2 (31-x) peaks at x = 21 between empty buckets.
        {"dark 2, light 31", {{2, 480}, {31, 960}}, 21 << 3},
        {"peaks three apart", {{10, 500}, {13, 900}}, 12 << 3},
        {"peaks two apart: no contrast", {{10, 500}, {12, 900}}, std::nullopt},
        // No second peak: bucket 0 stands in for it, as in the decoder.
        {"one value only", {{16, 1000}}, 11 << 3},
        {"a filled valley moves the threshold", {{2, 480}, {31, 960}, {21, 900}, {22, 900}, {20, 900}, {19, 900}}, 23 << 3},
    };
    for (const auto& c : cases) {
        GlobalHistogramBinarizer::Histogram h{};
        for (auto [bucket, count] : c.counts) h[bucket] = static_cast<uint16_t>(count);
        EXPECT_EQ(GlobalHistogramBinarizer::EstimateBlackPoint(h), c.blackPoint) << c.name;
    }
}

// An image whose four histogram rows are made by hand (black point 168), with a code drawn between
// them in a chosen dark value: the decoder reads it when that value is black by our rule and fails
// when it is not, so our threshold is the decoder's exactly, including the strict comparison.
std::vector<uint8_t> CodeBetweenSampleRows(int dark, int& width, int& height) {
    width = 600;
    height = 1000;
    std::vector<uint8_t> img(static_cast<std::size_t>(width) * height, 250);
    // Rows 200, 400, 600 and 800 feed the histogram. In the middle three fifths of a row, 120
    // pixels are 20 (bucket 2) and 240 are 250 (bucket 31). Four rows give 480 and 960, the first
    // hand-made case, hence 168.
    for (int k = 1; k < 5; ++k)
        for (int x = 0; x < width; ++x) img[static_cast<std::size_t>(height * k / 5) * width + x] = x % 3 == 0 ? 20 : 250;
    const auto symbol = test::QrSymbol::Encode("THRESHOLD", 2, 'M');
    // Version 2 has 25 modules a side, so at 6 pixels each the symbol covers rows 220 to 369.
    // Touching row 200 or 400 would change the threshold under test.
    for (int r = 0; r < symbol.Dimension(); ++r)
        for (int c = 0; c < symbol.Dimension(); ++c)
            if (symbol.Dark(c, r))
                for (int j = 0; j < 6; ++j)
                    for (int i = 0; i < 6; ++i) img[static_cast<std::size_t>(220 + r * 6 + j) * width + 100 + c * 6 + i] = static_cast<uint8_t>(dark);
    return img;
}

TEST(GlobalHistogramBinarizerTest, ThresholdIsTheDecodersToTheLastGreyLevel) {
    // The first and last grey levels of bucket 20 (160 to 167) and of bucket 21 (168 to 175), on
    // either side of the threshold.
    for (int dark : {160, 167, 168, 175}) {
        int w = 0, h = 0;
        const auto img = CodeBetweenSampleRows(dark, w, h);
        const auto view = eng::GreyView::Packed(img.data(), w, h);
        ASSERT_EQ(GlobalHistogramBinarizer::BlackPoint(view, false), 168);
        eng::BitImage bits;
        ASSERT_TRUE(GlobalHistogramBinarizer::Binarize(view, false, bits));
        // The symbol's top left module belongs to a finder's dark ring, so this pixel holds the
        // chosen value.
        const bool oursBlack = bits.Black(100, 220);

        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(false).setTryRotate(false).setTryDownscale(false);
        hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
        const auto found = ZXing::ReadBarcodes(ZXing::ImageView(img.data(), w, h, ZXing::ImageFormat::Lum), hints);
        EXPECT_EQ(oursBlack, dark < 168) << dark;
        EXPECT_EQ(!found.empty(), oursBlack) << dark;
    }
}

TEST(GlobalHistogramBinarizerTest, InvertedAndStridedViewsGiveTheSameBits) {
    // A 2-row-period ramp image; the red channel of an RGB copy stored bottom row first.
    const int w = 97, h = 61;
    std::vector<uint8_t> grey(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[y * w + x] = static_cast<uint8_t>((x * 5 + (y % 7) * 31) % 256);
    std::vector<uint8_t> rgbBottomUp(w * h * 3);
    std::vector<uint8_t> invertedGrey(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = grey[y * w + x];
            uint8_t* p = &rgbBottomUp[((h - 1 - y) * w + x) * 3];
            p[0] = v, p[1] = static_cast<uint8_t>(255 - v), p[2] = 7;
            invertedGrey[y * w + x] = static_cast<uint8_t>(255 - v);
        }
    const auto packed = eng::GreyView::Packed(grey.data(), w, h);
    // Starts at the last stored row, which holds image row 0, then steps back 291 bytes a row and
    // forward 3 a pixel. Pixel (2, 1) is at 60 * 291 - 291 + 6 = 17175.
    const eng::GreyView red{rgbBottomUp.data() + (h - 1) * w * 3, w, h, -w * 3, 3};
    for (bool inverted : {false, true}) {
        eng::BitImage a, b, c;
        ASSERT_TRUE(GlobalHistogramBinarizer::Binarize(packed, inverted, a));
        ASSERT_TRUE(GlobalHistogramBinarizer::Binarize(red, inverted, b));
        EXPECT_EQ(a.Bits(), b.Bits()) << inverted;
        if (inverted) {
            ASSERT_TRUE(GlobalHistogramBinarizer::Binarize(eng::GreyView::Packed(invertedGrey.data(), w, h), false, c));
            EXPECT_EQ(a.Bits(), c.Bits());
        }
    }
}

TEST(GlobalHistogramBinarizerTest, LowContrastHasNoBlackPointAndAFlatImageIsWhite) {
    std::vector<uint8_t> dull(50 * 50);
    for (std::size_t i = 0; i < dull.size(); ++i) dull[i] = i % 2 ? 120 : 136;  // buckets 15 and 17
    eng::BitImage bits;
    EXPECT_FALSE(GlobalHistogramBinarizer::Binarize(eng::GreyView::Packed(dull.data(), 50, 50), false, bits));
    EXPECT_TRUE(bits.Empty());
    EXPECT_THROW(bits.At(0, 0), std::out_of_range);

    // One bucket (16) holds all pixels, so the threshold is 11 << 3 = 88 as in the one-value case,
    // and 128 is not below it. Black is stored as 0, hence the count of zeros.
    std::vector<uint8_t> flat(50 * 50, 128);
    ASSERT_TRUE(GlobalHistogramBinarizer::Binarize(eng::GreyView::Packed(flat.data(), 50, 50), false, bits));
    EXPECT_EQ(std::count(bits.Bits().begin(), bits.Bits().end(), 0), 0);
}

}  // namespace
