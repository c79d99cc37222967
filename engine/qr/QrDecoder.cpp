// Binarizes the image, hands the bits to ZXing and turns its results into codes with version,
// finder centres and alignment point. Decode validates the view and runs DecodePass once, or twice
// with inversion, and both passes append to the same result. Each pass goes from binarizer to
// ReadBarcodes to Convert, then drops duplicates. Codes that cannot be converted and library
// exceptions become entries in the problem list. The macro must come before the ZXing include,
// since it makes text() return UTF-8.
#define ZX_USE_UTF8 1
#include "engine/qr/QrDecoder.h"

#include <ZXing/ReadBarcode.h>

#include <cmath>
#include <exception>

#include "engine/qr/GlobalHistogramBinarizer.h"
#include "engine/qr/LocalAverageBinarizer.h"
#include "engine/qr/PerspectiveTransform.h"
#include "engine/qr/QrVersionTable.h"

namespace eng {

namespace {

ZXing::DecodeHints Hints(const QrDecodeOptions& options) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(options.tryHarder)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setIsPure(false)
        .setMaxNumberOfSymbols(255)
        // The picture handed over is already binarized (0 black, 255 white): the decoder's bits
        // are ours.
        .setBinarizer(ZXing::Binarizer::BoolCast);
    return hints;
}

int DataCodewordCount(const ZXing::Result& result) {
    // The only way this library version tells the version apart.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return static_cast<int>(result.rawBytes().size());
#pragma GCC diagnostic pop
}

std::optional<QrCode> Convert(const ZXing::Result& result, bool inverted, std::vector<std::string>& problems) {
    QrCode code;
    code.text = result.text();
    code.mirrored = result.isMirrored();
    code.inverted = inverted;
    const std::string level = result.ecLevel();
    // Anything but a single letter becomes '?', which has no row in the version table, so the code
    // ends up as a problem below.
    code.ecLevel = level.size() == 1 ? level[0] : '?';
    const auto version = QrVersionTable::VersionFromDataCodewords(DataCodewordCount(result), code.ecLevel);
    if (!version) {
        problems.push_back("a code with " + std::to_string(DataCodewordCount(result)) +
                           " data codewords at level " + level + " matches no QR version");
        return std::nullopt;
    }
    code.version = *version;
    code.dimension = QrVersionTable::DimensionOfVersion(*version);

    const auto& position = result.position();
    // AtModule reads the corners and the dimension, so both must be set before the finder and
    // alignment points are computed.
    for (int i = 0; i < 4; ++i) code.corners[i] = {double(position[i].x), double(position[i].y)};
    const double d = code.dimension;
    // A finder pattern is 7 modules wide, so its centre is 3.5 modules from the edges. For version
    // 1, d is 21 and the centres are (3.5, 17.5), (3.5, 3.5) and (17.5, 3.5).
    code.finders = {code.AtModule(3.5, d - 3.5), code.AtModule(3.5, 3.5), code.AtModule(d - 3.5, 3.5)};
    if (code.mirrored) std::swap(code.finders[0], code.finders[2]);
    // Version 1 has no alignment pattern. For version 2, d is 25 and the centre is at (18.5,
    // 18.5).
    if (code.version > 1) code.alignment = code.AtModule(d - 6.5, d - 6.5);

    bool finite = true;
    for (const auto& p : code.finders) finite = finite && IsFinite(p);
    if (code.alignment) finite = finite && IsFinite(*code.alignment);
    if (!finite) {
        problems.push_back("the corners of a code do not span a grid");
        return std::nullopt;
    }
    return code;
}

// Text alone is not enough, since one picture may hold several codes with the same content; each
// corner must also lie within 2 pixels of its counterpart.
bool SameCode(const QrCode& a, const QrCode& b) {
    if (a.text != b.text) return false;
    for (int i = 0; i < 4; ++i)
        if (Distance(a.corners[i], b.corners[i]) > 2.0) return false;
    return true;
}

// `bits` is a member of `out`, so the picture stays available to the caller after the pass. A pass
// that stops early leaves the codes found before it untouched.
void DecodePass(const GreyView& grey, bool inverted, const QrDecodeOptions& options, BitImage& bits,
                QrDecodeResult& out) {
    if (options.binarizer == QrBinarizer::LocalAverage) {
        if (!LocalAverageBinarizer::Binarize(grey, inverted, bits)) return;
    } else {
        const auto blackPoint = GlobalHistogramBinarizer::BlackPoint(grey, inverted);
        if (!blackPoint) return;  // too little contrast: the decoder would find nothing either
        GlobalHistogramBinarizer::Threshold(grey, inverted, *blackPoint, bits);
    }

    ZXing::Results results;
    try {
        // The view points into `bits` without a row stride, so the rows must lie back to back, one
        // byte a pixel.
        results = ZXing::ReadBarcodes(ZXing::ImageView(bits.Bits().data(), grey.width, grey.height, ZXing::ImageFormat::Lum),
                                      Hints(options));
    } catch (const std::exception& e) {
        out.problems.push_back(std::string("the QR decoder failed: ") + e.what());
        return;
    }
    for (const auto& result : results) {
        if (!result.isValid()) continue;
        auto code = Convert(result, inverted, out.problems);
        if (!code) continue;
        bool duplicate = false;
        // The comparison includes codes from the normal pass, so one found in both passes keeps
        // its normal entry.
        for (const auto& earlier : out.codes) duplicate = duplicate || SameCode(earlier, *code);
        if (!duplicate) out.codes.push_back(std::move(*code));
    }
}

}  // namespace

QrPoint QrCode::AtModule(double x, double y) const {
    const auto grid = PerspectiveTransform::SquareToQuadrilateral(corners[0], corners[1], corners[2], corners[3]);
    const double d = dimension;
    return grid.Map(x / d, y / d);
}

QrDecodeResult QrDecoder::Decode(const GreyView& grey, const QrDecodeOptions& options) {
    grey.Validate();
    QrDecodeResult out;
    DecodePass(grey, false, options, out.bits, out);
    if (options.tryInverted) DecodePass(grey, true, options, out.invertedBits, out);
    return out;
}

}  // namespace eng
