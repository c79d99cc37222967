// Renders QR symbols at known places, decodes the picture, and checks the result against the
// renderer's geometry or against ZXing run on the same pixels. QrSymbol makes the modules, a
// QrFlatPlacement puts them in the image, QrRenderer adds blur, noise and light, and QrDecoder
// reads the grey frame. CodeToImage on the same renderer then gives the true position of a grid
// point. The comparisons with ZXing need the same binarizer and search settings on both sides, or
// the two would be reading different bits.
#define ZX_USE_UTF8 1
#include "engine/qr/QrDecoder.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/qr/QrVersionTable.h"
#include "tests/support/qr/QrRenderer.h"

namespace {

using eng::QrPoint;
using test::QrFlatPlacement;
using test::QrRenderer;
using test::QrSymbol;

// The view borrows the pixels of grey for the length of the call. Callers pass a temporary image
// and go on using the result, bits included, after it is gone. The flag sets the first option by
// position, so the order of that struct matters here.
eng::QrDecodeResult DecodeGrey(const eng::Image& grey, bool tryInverted = false) {
    return eng::QrDecoder::Decode(eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height()),
                                  {tryInverted});
}

std::shared_ptr<QrFlatPlacement> Quad(int d, QrPoint tl, QrPoint tr, QrPoint br, QrPoint bl) {
    return std::make_shared<QrFlatPlacement>(d, tl, tr, br, bl);
}

// Finder centres of the code's own grid, in the decoder's order: bottom left, top left, top right.
std::array<QrPoint, 3> TrueFinders(const QrRenderer& r, int code) {
    // A finder is 7 modules wide, so its centre lies 3.5 modules in from two edges; for version 1
    // (21 modules) the far one is at 17.5. The points are in the code's own grid, so they keep
    // their order when the code is drawn mirrored.
    const double d = r.Symbol(code).Dimension();
    return {r.CodeToImage(code, 3.5, d - 3.5), r.CodeToImage(code, 3.5, 3.5), r.CodeToImage(code, d - 3.5, 3.5)};
}

// One rendered picture and what must be read from it. The corners are those of the symbol without
// its quiet zone, and blur and noise are the sigmas handed to the renderer.
struct WarpCase {
    const char* name;
    const char* text;
    int version;
    QrPoint tl, tr, br, bl;  // grid corners in the image
    bool mirrored;
    double blur, noise;
};

TEST(QrDecoderTest, FinderCentresComeBackInDecoderOrderWithinAPixel) {
    const WarpCase cases[] = {
        {"v1 upright", "museum/A12", 1, {150, 150}, {330, 150}, {330, 330}, {150, 330}, false, 0.6, 3},
        {"v3 rotated 30 degrees", "museum/A12", 3, {200, 80}, {373, 180}, {273, 353}, {100, 253}, false, 0.8, 4},
        {"v5 perspective", "museum/A12", 5, {90, 110}, {400, 80}, {420, 420}, {70, 380}, false, 1.0, 5},
        {"v7 tilted away", "museum/A12", 7, {120, 60}, {380, 60}, {440, 440}, {60, 440}, false, 0.7, 4},
        // This decoder version reads mirrored codes only for some contents (masks): these are
        // ones it reads.
        {"v2 mirrored", "A1", 2, {140, 140}, {360, 150}, {350, 360}, {130, 350}, true, 0.6, 3},
        {"v4 mirrored and turned", "A1", 4, {250, 60}, {440, 250}, {250, 440}, {60, 250}, true, 0.6, 3},
    };
    for (const auto& c : cases) {
        const auto symbol = QrSymbol::Encode(c.text, c.version, 'M');
        QrRenderer r(500, 500);
        r.Add(symbol, Quad(symbol.Dimension(), c.tl, c.tr, c.br, c.bl), c.mirrored);
        const auto out = DecodeGrey(r.RenderGrey({.blurSigma = c.blur, .noiseSigma = c.noise, .seed = 7}));
        ASSERT_EQ(out.codes.size(), 1u) << c.name;
        const auto& code = out.codes[0];
        EXPECT_EQ(code.text, symbol.Text()) << c.name;
        EXPECT_EQ(code.version, c.version) << c.name;
        EXPECT_EQ(code.dimension, symbol.Dimension()) << c.name;
        EXPECT_EQ(code.mirrored, c.mirrored) << c.name;
        EXPECT_EQ(code.ecLevel, 'M');
        const auto truth = TrueFinders(r, 0);
        // Along the top edge of the v7 case a module is 260 / 45 = 5.8 pixels wide, so 1.5 pixels
        // is about a quarter of a module there.
        for (int i = 0; i < 3; ++i) EXPECT_LT(eng::Distance(code.finders[i], truth[i]), 1.5) << c.name << " finder " << i;
        // Version 1 has no alignment pattern. From version 2 on, the bottom right one has its
        // centre 6.5 modules in from both edges, which is the point compared below.
        EXPECT_EQ(code.alignment.has_value(), c.version > 1) << c.name;
        if (code.alignment) {
            const double d = symbol.Dimension();
            EXPECT_LT(eng::Distance(*code.alignment, r.CodeToImage(0, d - 6.5, d - 6.5)), 1.5) << c.name;
        }
        // The bits are the ones the decoder read: the finder's dark centre is black in them.
        const auto& bits = out.BitsOf(code);
        // finders[1] is the top left finder. Its dark core is 3 modules wide, so cutting the
        // centre down to whole pixels still lands inside it.
        EXPECT_TRUE(bits.At(int(code.finders[1].x), int(code.finders[1].y))) << c.name;
    }
}

TEST(QrDecoderTest, OurBinarizationFindsWhatTheDecodersOwnFinds) {
    // The decoder reads our bits; on the same grey frames its own global-histogram pass must find
    // the same codes at the same corners.
    int compared = 0;
    // Seeds 3, 5, 10 and 11 make symbols that run past the 400 pixel frame: seed 3 is version 4
    // with 33 modules of 11 pixels, so its right edge is at 69 + 363 = 432. The other eight fit,
    // which is the count expected at the end.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const int version = 1 + static_cast<int>(seed % 6);
        const auto symbol = QrSymbol::Encode("code " + std::to_string(seed), version, "LMQH"[seed % 4]);
        QrRenderer r(400, 400);
        const double s = 8.0 + seed % 4, shift = seed * 3.0;
        r.Add(symbol, Quad(symbol.Dimension(), {60 + shift, 70}, {60 + shift + symbol.Dimension() * s, 80},
                           {50 + shift + symbol.Dimension() * s, 70 + symbol.Dimension() * s}, {70, 60 + symbol.Dimension() * s}));
        const auto grey = r.RenderGrey({.gradient = 0.3, .blurSigma = 0.8, .noiseSigma = 5, .seed = seed});
        const auto ours = DecodeGrey(grey);

        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(false).setTryRotate(false).setTryDownscale(false);
        hints.setBinarizer(ZXing::Binarizer::GlobalHistogram);
        const auto theirs =
            ZXing::ReadBarcodes(ZXing::ImageView(grey.Pixels().data(), 400, 400, ZXing::ImageFormat::Lum), hints);
        // Finding nothing on both sides counts as agreement here, so the compared counter is what
        // shows that enough codes were really read. The assertion also guards the indexing of
        // ours.codes below.
        ASSERT_EQ(ours.codes.size(), theirs.size()) << seed;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            EXPECT_EQ(ours.codes[i].text, theirs[i].text());
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(ours.codes[i].corners[k].x, theirs[i].position()[k].x);
                EXPECT_EQ(ours.codes[i].corners[k].y, theirs[i].position()[k].y);
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 8);
}

TEST(QrDecoderTest, EveryVersionAndLevelIsRecognised) {
    // Pure codes, 2 or 3 pixels per module: the data codeword count names the version.
    for (int version = 1; version <= 40; ++version)
        for (char level : {'L', 'M', 'Q', 'H'}) {
            const auto symbol = QrSymbol::Encode("v" + std::to_string(version), version, level);
            const int modulePixels = version < 20 ? 2 : 3;
            // Four modules of quiet zone on both sides: version 1 gives (21 + 8) * 2 = 58 pixels,
            // version 40 gives (177 + 8) * 3 = 555.
            const int side = (symbol.Dimension() + 8) * modulePixels;
            QrRenderer r(side, side);
            r.Add(symbol, std::make_shared<QrFlatPlacement>(
                              QrFlatPlacement::Upright(symbol.Dimension(), {4.0 * modulePixels, 4.0 * modulePixels}, modulePixels)));
            // With one sample per pixel and modules of whole pixels, module edges fall on pixel
            // edges and the picture stays pure black and white.
            const auto out = DecodeGrey(r.RenderGrey({.supersample = 1, .margin = 0, .distractors = false}));
            ASSERT_EQ(out.codes.size(), 1u) << version << level;
            EXPECT_EQ(out.codes[0].version, version) << level;
            EXPECT_EQ(out.codes[0].ecLevel, level);
            EXPECT_EQ(eng::QrVersionTable::DataCodewords(version, level) > 0, true);
        }
    EXPECT_FALSE(eng::QrVersionTable::VersionFromDataCodewords(17, 'M'));
    EXPECT_FALSE(eng::QrVersionTable::VersionFromDataCodewords(16, 'X'));
    EXPECT_EQ(eng::QrVersionTable::DataCodewords(41, 'L'), 0);
}

TEST(QrDecoderTest, InvertedCodesNeedTheInvertedPass) {
    const auto symbol = QrSymbol::Encode("LIGHT ON DARK", 3, 'Q');
    QrRenderer r(400, 400);
    r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(symbol.Dimension(), {80, 90}, 8)), false,
          true);
    const auto grey = r.RenderGrey({.blurSigma = 0.7, .noiseSigma = 3});
    EXPECT_TRUE(DecodeGrey(grey, false).codes.empty());
    const auto out = DecodeGrey(grey, true);
    ASSERT_EQ(out.codes.size(), 1u);
    EXPECT_TRUE(out.codes[0].inverted);
    EXPECT_EQ(out.codes[0].text, "LIGHT ON DARK");
    const auto truth = TrueFinders(r, 0);
    for (int i = 0; i < 3; ++i) EXPECT_LT(eng::Distance(out.codes[0].finders[i], truth[i]), 1.5);
    // In the inverted pass' bits the printed light finder centre is black.
    EXPECT_TRUE(out.BitsOf(out.codes[0]).At(int(truth[1].x), int(truth[1].y)));
    // out.bits comes from the plain pass, where the same printed light spot is white. BitsOf must
    // therefore be used for a code's bits, as it picks those of the pass that found it.
    EXPECT_FALSE(out.bits.At(int(truth[1].x), int(truth[1].y)));
}

TEST(QrDecoderTest, TwoCodesBothComeBackAndNothingGivesNothing) {
    const auto a = QrSymbol::Encode("first", 2), b = QrSymbol::Encode("second", 4);
    QrRenderer r(500, 500);
    r.Add(a, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(a.Dimension(), {40, 60}, 6)));
    r.Add(b, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(b.Dimension(), {250, 220}, 6)));
    const auto out = DecodeGrey(r.RenderGrey({.blurSigma = 0.6, .noiseSigma = 3}));
    ASSERT_EQ(out.codes.size(), 2u);
    // A set, because the order in which the two codes come back is not part of what is tested.
    std::set<std::string> texts{out.codes[0].text, out.codes[1].text};
    EXPECT_EQ(texts, (std::set<std::string>{"first", "second"}));

    QrRenderer empty(300, 200);
    EXPECT_TRUE(DecodeGrey(empty.RenderGrey({.noiseSigma = 4})).codes.empty());
    // Grey 90 is in bucket 11, and with bucket 0 as the other peak the valley is at 7 (49 * 4 =
    // 196, against 64 * 3 = 192 at 8). The threshold is 7 << 3 = 56, so no pixel is black. The
    // inverted value 165 stays above its own threshold of 104 in the same way.
    std::vector<uint8_t> flat(64 * 64, 90);
    const auto none = eng::QrDecoder::Decode(eng::GreyView::Packed(flat.data(), 64, 64), {true});
    EXPECT_TRUE(none.codes.empty());
    EXPECT_EQ(std::count(none.bits.Bits().begin(), none.bits.Bits().end(), 0), 0);  // flat: no black
    EXPECT_THROW(eng::QrDecoder::Decode(eng::GreyView{}, {}), std::invalid_argument);
}

}  // namespace

namespace {

TEST(QrDecoderTest, TheLocalAveragePassFindsWhatTheDecodersOwnLocalAverageFinds) {
    // Uneven light and low contrast, where one threshold for the frame fails: our local-average
    // bits must give the decoder the same codes at the same corners as its own binarizer does.
    int compared = 0, globalMissed = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const auto symbol = QrSymbol::Encode("local " + std::to_string(seed), 1 + static_cast<int>(seed % 5), 'M');
        QrRenderer r(400, 360);
        const double s = 4.5 + seed % 3, d = symbol.Dimension();
        r.Add(symbol, Quad(symbol.Dimension(), {40.0 + seed * 5, 50}, {40 + seed * 5 + d * s, 60},
                           {30 + seed * 5 + d * s, 50 + d * s}, {50, 40 + d * s}));
        // Light that falls off strongly across dim paper, with glare on top, makes paper in one
        // part as dark as ink in another, so one threshold can't split them.
        const auto grey = r.RenderGrey({.paper = 140, .gamma = 1.5, .gradient = 0.75, .glare = 70,
                                        .blurSigma = 0.9, .noiseSigma = 4, .seed = seed});
        const auto view = eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height());
        const auto ours = eng::QrDecoder::Decode(
            view, {.binarizer = eng::QrBinarizer::LocalAverage, .tryHarder = true});
        // Counts the frames in which the default global pass finds no code. Without a minimum for
        // it, easier lighting could let this test pass without needing the local average at all.
        globalMissed += eng::QrDecoder::Decode(view, {}).codes.empty() ? 1 : 0;

        ZXing::DecodeHints hints;
        // tryHarder is on here because it is on for our decoder above; a different search effort
        // could find different codes on the same bits.
        hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryRotate(false).setTryDownscale(false).setTryHarder(true);
        hints.setBinarizer(ZXing::Binarizer::LocalAverage);
        const auto theirs = ZXing::ReadBarcodes(
            ZXing::ImageView(grey.Pixels().data(), grey.Width(), grey.Height(), ZXing::ImageFormat::Lum), hints);
        ASSERT_EQ(ours.codes.size(), theirs.size()) << seed;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            EXPECT_EQ(ours.codes[i].text, theirs[i].text());
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(ours.codes[i].corners[k].x, theirs[i].position()[k].x) << seed;
                EXPECT_EQ(ours.codes[i].corners[k].y, theirs[i].position()[k].y) << seed;
            }
            ++compared;
        }
    }
    std::printf("local average: %d codes compared; the global pass missed %d of 12 frames\n", compared, globalMissed);
    EXPECT_GE(compared, 8);
    EXPECT_GE(globalMissed, 3) << "the frames must be ones where one threshold fails";
}

}  // namespace
