#include "app/qr/QRScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/qr/Locator.h"
#include "app/qr/Sampler.h"
#include "engine/qr/QrDecoder.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/qr/QrCameraView.h"
#include "tests/support/qr/QrRenderer.h"

namespace {

using eng::QrPoint;
using QRHarbor::Locator;
using QRHarbor::PinholeCamera;
using QRHarbor::Pose;
using QRHarbor::QRScanner;
using QRHarbor::QRScanResult;
using test::QrCameraView;
using test::QrFlatPlacement;
using test::QrRenderer;
using test::QrSymbol;

std::vector<QRScanResult> ScanFrame(const eng::Image& frame, bool tryInverted = false) {
    return QRScanner::Scan(frame.Pixels().data(), frame.Width(), frame.Height(), tryInverted);
}

// Where the centre of a sample's module truly is. The grid's first axis runs down the code's own
// grid, its second across; a mirrored print keeps the image's handedness, so relative to the code's
// own grid the axes are exchanged.
QrPoint TrueCentre(const QrRenderer& r, int code, const QRHarbor::Sample& s, bool mirrored) {
    return mirrored ? r.CodeToImage(code, s.param.x, s.param.y) : r.CodeToImage(code, s.param.y, s.param.x);
}

// The sample's pixel, at its centre.
QrPoint PixelCentre(const QRHarbor::Sample& s) { return {s.image.x + 0.5, s.image.y + 0.5}; }

double WorstSampleError(const QrRenderer& r, int code, const QRScanResult& result) {
    double worst = 0;
    for (const auto& s : result.samples)
        worst = std::max(worst, eng::Distance(PixelCentre(s), TrueCentre(r, code, s, result.mirrored)));
    return worst;
}

struct PoseCase {
    const char* name;
    int version;
    float distance;  // metres
    float width;     // metres
    float pitch, roll;
    double blur, noise;
};

TEST(QRScannerTest, SamplesLieOnTheModuleCentresOfCodesSeenByACamera) {
    const PinholeCamera camera = PinholeCamera::FromVerticalFov(60, 500, 500, Pose::Identity());
    const PoseCase cases[] = {
        {"v1 facing, near", 1, 0.2f, 0.07f, 0, 0, 0.6, 3},
        {"v2 tilted 30", 2, 0.3f, 0.13f, 30, 10, 0.8, 4},
        {"v3 tilted 45, rolled", 3, 0.4f, 0.22f, 45, 60, 0.7, 5},
        {"v4 tilted toward 45", 4, 0.5f, 0.3f, -45, 20, 0.6, 3},
        {"v5 rolled upside down", 5, 0.5f, 0.3f, 20, 180, 1.0, 4},
        {"v6 far", 6, 1.0f, 0.62f, 15, 45, 0.7, 4},
        {"v7 tilted toward 40", 7, 0.6f, 0.4f, -40, 5, 0.6, 3},
        {"v8 rolled", 8, 0.6f, 0.48f, 25, 15, 0.8, 5},
        {"v10 large", 10, 0.5f, 0.42f, 20, 10, 0.5, 3},
        // Version 1 has no alignment pattern, so the grid's far corner must follow the tilt.
        {"v1 tilted 25", 1, 0.25f, 0.125f, 25, 0, 0.8, 4},
        {"v1 far, tilted 25", 1, 1.0f, 0.4f, 25, 0, 0.8, 4},
        {"v1 tilted toward 35, rolled", 1, 0.4f, 0.18f, -35, 120, 0.6, 4},
        {"v1 tilted 45", 1, 0.8f, 0.32f, 45, 0, 0.6, 3},
        {"v1 tilted toward 50, rolled", 1, 0.6f, 0.24f, -50, 30, 0.8, 4},
        {"v1 tilted 55, rolled back", 1, 0.3f, 0.15f, 55, -100, 0.7, 3},
        {"v1 tilted 60, rolled", 1, 0.7f, 0.35f, 60, 75, 0.7, 4},
    };
    for (const auto& c : cases) {
        const auto symbol = QrSymbol::Encode(c.version < 3 ? "museum/A" + std::to_string(c.version) : "https://museum.example/qr/A" + std::to_string(c.version),
                                             c.version, 'M');
        const auto view = QrCameraView::Facing(camera, c.distance, c.width, symbol.Dimension()).Tilted(c.pitch, c.roll);
        QrRenderer r(500, 500);
        r.Add(symbol, view.Placement());
        const auto frame = QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = c.blur, .noiseSigma = c.noise, .seed = 3}));
        const auto results = ScanFrame(frame);
        EXPECT_EQ(results.size(), 1u) << c.name;
        if (results.empty()) continue;
        const auto& result = results[0];
        EXPECT_EQ(result.content, symbol.Text()) << c.name;
        EXPECT_EQ(result.position.dimension, symbol.Dimension()) << c.name;
        EXPECT_FALSE(result.mirrored) << c.name;
        EXPECT_GE(result.samples.size(), 8u) << c.name;
        EXPECT_LE(result.samples.size(), 24u) << c.name;
        EXPECT_LT(WorstSampleError(r, 0, result), 1.5) << c.name;
        // The grid's first axis runs down the printed code: topRight is the printed bottom-left finder.
        const double d = symbol.Dimension();
        EXPECT_LT(eng::Distance(result.position.topLeft, r.CodeToImage(0, 3.5, 3.5)), 1.5) << c.name;
        EXPECT_LT(eng::Distance(result.position.topRight, r.CodeToImage(0, 3.5, d - 3.5)), 1.5) << c.name;
        EXPECT_LT(eng::Distance(result.position.bottomLeft, r.CodeToImage(0, d - 3.5, 3.5)), 1.5) << c.name;
        EXPECT_LT(eng::Distance(result.bounds.topLeft, r.CodeToImage(0, 0, 0)), 1.5) << c.name;
        EXPECT_LT(eng::Distance(result.bounds.alignmentPattern, r.CodeToImage(0, d, d)), 1.5) << c.name;
        EXPECT_EQ(result.bounds.dimension, 0) << c.name;
    }
}

TEST(QRScannerTest, AMirroredCodeExchangesTheGridAxes) {
    // This decoder reads mirrored codes only for some contents (masks); "A1" is one it reads.
    const auto symbol = QrSymbol::Encode("A1", 2, 'M');
    QrRenderer r(500, 500);
    r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(symbol.Dimension(), {120, 110}, 10)),
          /*mirrored*/ true);
    const auto results = ScanFrame(QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = 0.6, .noiseSigma = 3})));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].mirrored);
    EXPECT_EQ(results[0].content, "A1");
    EXPECT_LT(WorstSampleError(r, 0, results[0]), 1.25);
    // Relative to the print the first axis runs across it, from the code's own top-left finder
    // (printed top right) toward its own top-right finder (printed top left).
    const double d = symbol.Dimension();
    EXPECT_LT(eng::Distance(results[0].position.topLeft, {120 + (d - 3.5) * 10, 110 + 3.5 * 10}), 1.5);
    EXPECT_LT(eng::Distance(results[0].position.topRight, {120 + 3.5 * 10, 110 + 3.5 * 10}), 1.5);
    EXPECT_LT(eng::Distance(results[0].position.bottomLeft, {120 + (d - 3.5) * 10, 110 + (d - 3.5) * 10}), 1.5);
}

TEST(QRScannerTest, TwoCodesComeOutInTheDecodersOrder) {
    const auto a = QrSymbol::Encode("museum/A12", 2, 'M');
    const auto b = QrSymbol::Encode("museum/B7", 3, 'Q');
    QrRenderer r(500, 500);
    r.Add(a, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(a.Dimension(), {40, 60}, 7)));
    r.Add(b, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(b.Dimension(), {270, 250}, 6)));
    const auto grey = r.RenderGrey({.blurSigma = 0.6, .noiseSigma = 3});
    const auto decoded = eng::QrDecoder::Decode(eng::GreyView::Packed(grey.Pixels().data(), 500, 500), {});
    const auto results = ScanFrame(QrRenderer::TrackerFrame(grey));
    ASSERT_EQ(decoded.codes.size(), 2u);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].content, decoded.codes[i].text);
        const int code = results[i].content == a.Text() ? 0 : 1;
        EXPECT_LT(WorstSampleError(r, code, results[i]), 1.25) << results[i].content;
    }
}

TEST(QRScannerTest, AVersion1CodeFillsFourListsStartingAtTheFinderCentre) {
    const auto symbol = QrSymbol::Encode("A1", 1, 'L');
    QrRenderer r(300, 300);
    r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(21, {45, 45}, 10)));
    const auto results = ScanFrame(QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = 0.5})));
    ASSERT_EQ(results.size(), 1u);
    const auto& samples = results[0].samples;
    ASSERT_FALSE(samples.empty());
    EXPECT_LE(samples.size(), 24u);
    EXPECT_EQ(samples[0].param, (QrPoint{3.5, 3.5}));
    // Q1, Q2, Q3, Q4 one after the other, near the grid corners (0,0), (0,d-1), (d-1,d-1), (d-1,0),
    // each holding one to six.
    auto quadrant = [](QrPoint p) {
        const bool down = p.x > 10.5, across = p.y > 10.5;
        return !down ? (across ? 1 : 0) : (across ? 2 : 3);
    };
    int counts[4] = {};
    int previous = 0;
    for (const auto& s : samples) {
        const int q = quadrant(s.param);
        EXPECT_GE(q, previous) << s.param.x << "," << s.param.y;
        previous = q;
        ++counts[q];
    }
    for (int q = 0; q < 4; ++q) {
        EXPECT_GE(counts[q], 1) << q;
        EXPECT_LE(counts[q], 6) << q;
    }
    EXPECT_LT(WorstSampleError(r, 0, results[0]), 1.0);
}

TEST(QRScannerTest, InvertedCodesNeedTheInvertedPass) {
    const auto symbol = QrSymbol::Encode("museum/INV", 3, 'M');
    QrRenderer r(400, 400);
    r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(symbol.Dimension(), {80, 80}, 8)),
          false, /*inverted*/ true);
    const auto frame = QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = 0.6, .noiseSigma = 3}));
    EXPECT_TRUE(ScanFrame(frame, false).empty());
    const auto results = ScanFrame(frame, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].content, symbol.Text());
    EXPECT_LT(WorstSampleError(r, 0, results[0]), 1.25);
}

TEST(QRScannerTest, NothingToFindGivesNoResults) {
    QrRenderer r(320, 240);
    EXPECT_TRUE(ScanFrame(QrRenderer::TrackerFrame(r.RenderGrey({.noiseSigma = 5}))).empty());
    const eng::Image flat(64, 48, eng::PixelFormat::Rgb24);
    EXPECT_TRUE(ScanFrame(flat, true).empty());
    EXPECT_TRUE(QRScanner::Scan(nullptr, 10, 10, false).empty());
    const auto report = QRScanner::ScanDetailed(flat.Pixels().data(), 0, 48, false);
    EXPECT_TRUE(report.results.empty());
    EXPECT_FALSE(report.problems.empty());
}

TEST(QRScannerTest, CodesCutByTheBorderNeverReadOutsideTheImage) {
    // Codes half out of the frame, at every edge: whatever is decoded stays within the image.
    const auto symbol = QrSymbol::Encode("museum/EDGE", 2, 'L');
    const QrPoint origins[] = {{-60, 100}, {330, 100}, {100, -60}, {100, 330}, {-30, -30}, {320, 320}};
    for (const auto& origin : origins) {
        QrRenderer r(400, 400);
        r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(symbol.Dimension(), origin, 5)));
        for (const auto& result : ScanFrame(QrRenderer::TrackerFrame(r.RenderGrey({.noiseSigma = 3})), true))
            for (const auto& s : result.samples) {
                EXPECT_GE(s.image.x, 0);
                EXPECT_GE(s.image.y, 0);
                EXPECT_LT(s.image.x, 400);
                EXPECT_LT(s.image.y, 400);
            }
    }
}

TEST(QRScannerTest, SwapYPositionReversesTheRows) {
    for (int height : {1, 2, 3, 6}) {
        const int width = 3;
        std::vector<uint8_t> grey(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) grey[static_cast<std::size_t>(y * width + x)] = static_cast<uint8_t>(10 * y + x);
        QRScanner::SwapYPosition(grey.data(), width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(grey[static_cast<std::size_t>(y * width + x)], 10 * (height - 1 - y) + x) << height;
    }
}

// A code drawn exactly, one module `k` pixels, with its finder centres.
struct ExactCode {
    eng::BitImage bits;
    QrPoint topLeft, topRight, bottomLeft;
};

ExactCode DrawExact(const QrSymbol& symbol, int k, int margin) {
    const int d = symbol.Dimension();
    ExactCode out{eng::BitImage(d * k + 2 * margin, d * k + 2 * margin), {}, {}, {}};
    for (int y = 0; y < d * k; ++y)
        for (int x = 0; x < d * k; ++x) out.bits.Set(margin + x, margin + y, symbol.Dark(x / k, y / k));
    auto at = [&](double col, double row) { return QrPoint{margin + col * k, margin + row * k}; };
    // Finder centres, with the grid's first axis down the code.
    out.topLeft = at(3.5, 3.5);
    out.topRight = at(3.5, d - 3.5);
    out.bottomLeft = at(d - 3.5, 3.5);
    return out;
}

TEST(LocatorTest, DimensionAndModuleSizeOfExactCodes) {
    for (int version : {1, 2, 5, 10, 20}) {
        for (int k : {2, 3, 5}) {
            const auto symbol = QrSymbol::Encode("A", version, 'L');
            const auto code = DrawExact(symbol, k, 12);
            const auto dimension = Locator::ComputeDimension(code.bits, code.topLeft, code.topRight, code.bottomLeft);
            EXPECT_EQ(dimension.dimension, symbol.Dimension()) << version << " " << k;
            EXPECT_NEAR(dimension.moduleSize, k, 0.3) << version << " " << k;
        }
    }
}

TEST(LocatorTest, FinderRunsThroughACentre) {
    const auto code = DrawExact(QrSymbol::Encode("A", 1, 'L'), 4, 16);
    // Across the top-left finder: 1 dark, 1 light, 3 dark, 1 light, 1 dark modules of 4 px.
    const auto runs = Locator::FinderRuns(code.bits, code.topLeft, code.topRight);
    EXPECT_EQ(runs[1], 4);
    EXPECT_EQ(runs[3], 4);
    EXPECT_EQ(runs[2], 12);
    EXPECT_EQ(runs[0], 4);
    EXPECT_EQ(runs[4], 4);
}

TEST(LocatorTest, ImpossibleGeometryFailsTheCodeOrTheScan) {
    const auto code = DrawExact(QrSymbol::Encode("A", 1, 'L'), 4, 16);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(Locator::ComputeDimension(code.bits, code.topLeft, {inf, 0}, code.bottomLeft), QRHarbor::CodeRejected);
    // A pixel checkerboard has runs of one pixel: below one pixel a module.
    eng::BitImage checker(60, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) checker.Set(x, y, (x + y) % 2 == 0);
    try {
        Locator::ComputeDimension(checker, {10, 10}, {10, 40}, {40, 10});
        FAIL() << "no error";
    } catch (const QRHarbor::CodeRejected&) {
        FAIL() << "fails the code, not the scan";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid module size");
    }
}

TEST(LocatorTest, DimensionFromFinderDistances) {
    struct Case {
        double across, down, moduleSize;
        int dimension;  // 0: rejected
    } cases[] = {
        {56, 56, 4, 21},     // 14 modules: 14 + 7
        {57, 55, 4, 21},     // 14.25 and 13.75 both round to 14
        {58, 58, 4, 21},     // 14.5 rounds to even 14
        {60, 60, 4, 21},     // 15 + 7 = 22 is 2 mod 4: one less
        {72, 72, 4, 25},     // 18 + 7
        {68, 68, 4, 25},     // 17 + 7 = 24 is 0 mod 4: one more
        {64, 64, 4, 0},      // 16 + 7 = 23 is no QR size
        {680, 680, 4, 177},  // 170 + 7, version 40
        {696, 696, 4, 0},    // 174 + 7 = 181, beyond version 40
        {40, 40, 4, 0},      // 10 + 7 = 17, below version 1
    };
    for (const auto& c : cases) {
        if (c.dimension == 0) {
            EXPECT_THROW(Locator::DimensionOf(c.across, c.down, c.moduleSize), QRHarbor::CodeRejected) << c.across;
        } else {
            EXPECT_EQ(Locator::DimensionOf(c.across, c.down, c.moduleSize), c.dimension) << c.across;
        }
    }
}

TEST(LocatorTest, AlignmentEstimateSitsThreeModulesIn) {
    // A 25-module square code of 4 px modules: finder centres 18 modules apart, the alignment
    // centre at (18.5, 18.5) modules, 3 modules in from the corner the finders span.
    const QrPoint tl{14, 14}, tr{14 + 72, 14}, bl{14, 14 + 72};
    const QrPoint a = Locator::EstimateAlignmentPattern(tl, tr, bl, 4);
    EXPECT_NEAR(a.x, 14 + 72 - 12, 1e-9);
    EXPECT_NEAR(a.y, 14 + 72 - 12, 1e-9);
}

class SamplerTest : public ::testing::Test {
protected:
    // A 21-module grid with square modules of `size` px, its corner at (origin, origin), drawn into
    // the image so that the walks see the modules.
    QRHarbor::Sampler Make(std::vector<uint8_t> bits, double origin = 30, double size = 6) {
        for (int py = 0; py < image.Height(); ++py)
            for (int px = 0; px < image.Width(); ++px) {
                const int mx = static_cast<int>(std::floor((px - origin) / size));
                const int my = static_cast<int>(std::floor((py - origin) / size));
                const bool inside = mx >= 0 && my >= 0 && mx < 21 && my < 21;
                image.Set(px, py, inside && bits[static_cast<std::size_t>(my * 21 + mx)] != 0);
            }
        QRHarbor::Sampler s;
        s.image = &image;
        s.param = std::move(bits);
        s.qrWidth = 21;
        const double end = origin + 21 * size;
        s.mapping = eng::PerspectiveTransform::QuadrilateralToQuadrilateral(
            {0, 0}, {21, 0}, {21, 21}, {0, 21}, {origin, origin}, {end, origin}, {end, end}, {origin, end});
        return s;
    }
    eng::BitImage image{200, 200};
};

// Modules black where (x + y) % 2 == parity: every module's four neighbours have the other colour.
std::vector<uint8_t> Checkerboard(int parity) {
    std::vector<uint8_t> bits(21 * 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) bits[static_cast<std::size_t>(y * 21 + x)] = (x + y) % 2 == parity ? 1 : 0;
    return bits;
}

TEST_F(SamplerTest, NeighbourTestsStayInsideTheGrid) {
    // The grid's bits are exactly d * d long, so a neighbour read beyond the grid would show under
    // the sanitizer. Corners are the modules whose first neighbours lie outside.
    std::vector<QRHarbor::Sample> list;
    const auto whiteCorners = Make(Checkerboard(1));
    for (int y : {0, 20})
        for (int x : {0, 20})  // a white corner's fallback neighbour along the grid is black
            EXPECT_FALSE(whiteCorners.TrySample(x, y, 1, list, 6)) << x << "," << y;
    const auto blackCorners = Make(Checkerboard(0));
    for (int y : {0, 20})
        for (int x : {0, 20}) {  // a black one with white neighbours is measured, at its centre
            EXPECT_TRUE(blackCorners.TrySample(x, y, 1, list, 6)) << x << "," << y;
            EXPECT_NEAR(list.back().image.x + 0.5, 30 + 6 * (x + 0.5), 1.0);
            EXPECT_NEAR(list.back().image.y + 0.5, 30 + 6 * (y + 0.5), 1.0);
        }
    EXPECT_EQ(list.size(), 4u);
    EXPECT_FALSE(blackCorners.TrySample(21, 0, 1, list, 6));
    EXPECT_FALSE(blackCorners.TrySample(2, 2, 1, list, 4)) << "the list is full";
}

TEST_F(SamplerTest, OnlyModulesBoundedByTheOtherColourAreMeasured) {
    // Black modules in a run along the first axis are not measured: their patch is not the module,
    // and the centring would land in the middle of the run.
    auto bits = Checkerboard(0);
    bits[static_cast<std::size_t>(8 * 21 + 9)] = 1;  // (9, 8) joins (8, 8) and (10, 8) into a run
    const auto sampler = Make(bits);
    std::vector<QRHarbor::Sample> list;
    EXPECT_FALSE(sampler.TrySample(8, 8, 1, list, 6));
    EXPECT_FALSE(sampler.TrySample(10, 8, 1, list, 6));
    EXPECT_TRUE(sampler.TrySample(12, 8, 1, list, 6));
}

TEST_F(SamplerTest, WalksStopAtTheImageEdgeAndOffImageModulesAreSkipped) {
    // The grid hangs over the left and top edges.
    auto sampler = Make(Checkerboard(0), -40, 10);
    const auto samples = sampler.GetSamples(24);
    EXPECT_FALSE(samples.empty());
    for (const auto& s : samples) {
        EXPECT_GE(s.image.x, 0);
        EXPECT_GE(s.image.y, 0);
        EXPECT_LT(s.image.x, 200);
        EXPECT_LT(s.image.y, 200);
    }
    // A grid mapped through infinity fails the code.
    sampler.mapping = {};
    sampler.mapping.a13 = 1;
    sampler.mapping.a33 = -3.5;
    EXPECT_THROW(sampler.GetSamples(24), QRHarbor::CodeRejected);
}

class ScanAsyncTest : public test::EngineFixture {};

TEST_F(ScanAsyncTest, ResultsArriveOnTheMainThreadInALaterFrame) {
    const auto symbol = QrSymbol::Encode("museum/ASYNC", 2, 'M');
    QrRenderer r(300, 300);
    r.Add(symbol, std::make_shared<QrFlatPlacement>(QrFlatPlacement::Upright(symbol.Dimension(), {60, 60}, 7)));
    auto frame = QrRenderer::TrackerFrame(r.RenderGrey({.blurSigma = 0.5}));

    std::vector<QRScanResult> got;
    int calls = 0;
    std::thread::id thread;
    QRScanner::ScanAsync(frame.Pixels().data(), frame.Width(), frame.Height(), false,
                         [&](std::vector<QRScanResult> results) {
                             ++calls;
                             thread = std::this_thread::get_id();
                             got = std::move(results);
                         });
    // The worker has its own copy of the pixels.
    std::fill(frame.Pixels().begin(), frame.Pixels().end(), 0);
    EXPECT_EQ(calls, 0);
    for (int i = 0; i < 600 && calls == 0; ++i) {
        Step();
        if (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].content, symbol.Text());
    Step(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(ScanAsyncTest, AScanStillRunningAtShutdownIsDroppedQuietly) {
    std::vector<uint8_t> frame(640 * 480 * 3, 128);
    int calls = 0;
    QRScanner::ScanAsync(frame.data(), 640, 480, true, [&](std::vector<QRScanResult>) { ++calls; });
    engine.reset();
    EXPECT_EQ(calls, 0);
}

}  // namespace

namespace {

// Photos where one threshold for the frame fails (light falling off across the code, glare, grey
// paper): the first pass finds nothing, the fallback pass reads the code and measures its samples
// on its own bits, on the module centres.
TEST(QRScannerTest, TheFallbackPassReadsWhatOneThresholdMisses) {
    int fallbacks = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const auto symbol = QrSymbol::Encode("https://museum.example/qr/F" + std::to_string(seed), 3 + seed % 3, 'M');
        QrRenderer r(400, 360);
        const double s = 5 + seed % 3, d = symbol.Dimension();
        r.Add(symbol, std::make_shared<QrFlatPlacement>(symbol.Dimension(), QrPoint{60.0 + seed * 4, 50},
                                                        QrPoint{60 + seed * 4 + d * s, 62}, QrPoint{48 + seed * 4 + d * s, 50 + d * s},
                                                        QrPoint{52, 40 + d * s}));
        const auto grey = r.RenderGrey({.paper = 140, .gamma = 1.5, .gradient = 0.75, .glare = 70,
                                        .blurSigma = 0.8, .noiseSigma = 3, .seed = seed});
        const auto view = eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height());
        const auto first = QRScanner::ScanGrey(view, false, QRHarbor::QRScanPasses::First);
        const auto report = QRScanner::ScanGrey(view, false);
        if (!first.results.empty()) {
            EXPECT_FALSE(report.fallback) << "the fallback runs only where the first pass finds nothing";
            continue;
        }
        EXPECT_EQ(report.fallback, !report.results.empty());
        if (report.results.empty()) continue;
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_TRUE(report.fallback);
        ++fallbacks;
        const auto& code = report.results[0];
        EXPECT_EQ(code.content, symbol.Text());
        EXPECT_GE(code.samples.size(), 8u);
        EXPECT_LT(WorstSampleError(r, 0, code), 1.5);
    }
    EXPECT_GE(fallbacks, 3) << "the frames must be ones the first pass misses";
}

}  // namespace
