#pragma once
// Finds and decodes every QR code in a greyscale image with zxing-cpp, on fixed settings: QR codes
// only, any number of them, no rotation, no extra effort, no downscaling, and our global-histogram
// binarization (GlobalHistogramBinarizer), whose bits the decoder reads as they are. For a second
// look where that found nothing, the options select our local-average binarization
// (LocalAverageBinarizer) instead, and if asked the decoder's extra effort. With
// `tryInverted`, a second pass looks for light codes on dark ground in the inverted picture.
//
// The library reports a code's outer grid corners but not its finder pattern centres; they are
// recovered through the grid's projective map from the corners and the dimension, in the order a
// QR detector reports them: bottom left, top left, top right of the code as the detector saw it,
// with the first and the last exchanged for a mirrored code.
//
//     auto out = eng::QrDecoder::Decode(eng::GreyView::Packed(grey, w, h), {});
//     for (const auto& code : out.codes) use(code.text, code.finders, out.BitsOf(code));

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/qr/BitImage.h"
#include "engine/qr/GreyView.h"
#include "engine/qr/QrPoint.h"

namespace eng {

enum class QrBinarizer {
    GlobalHistogram,  // one threshold for the image (GlobalHistogramBinarizer)
    LocalAverage,     // a threshold per block from its neighbourhood (LocalAverageBinarizer)
};

struct QrDecodeOptions {
    bool tryInverted = false;
    QrBinarizer binarizer = QrBinarizer::GlobalHistogram;
    bool tryHarder = false;  // the decoder looks for finder patterns on every row, not every few
};

struct QrCode {
    std::string text;                      // UTF-8
    std::array<QrPoint, 3> finders;        // decoder order, see above
    std::optional<QrPoint> alignment;      // the bottom-right alignment pattern, from version 2 on
    std::array<QrPoint, 4> corners;        // grid corners (0,0), (d,0), (d,d), (0,d) as the detector saw it
    int version = 0;
    int dimension = 0;                     // 17 + 4 * version
    char ecLevel = '?';                    // 'L', 'M', 'Q' or 'H'
    bool mirrored = false;
    bool inverted = false;                 // found in the inverted pass

    // The image point of grid point (x, y) in modules, (0, 0) to (d, d), through the detector's
    // own sampling map spanned by `corners`. Non-finite when the corners span no grid.
    QrPoint AtModule(double x, double y) const;
};

struct QrDecodeResult {
    std::vector<QrCode> codes;   // normal pass in the decoder's order, then the inverted pass
    BitImage bits;               // the normal pass' binarization (empty without contrast)
    BitImage invertedBits;       // the inverted pass' (empty unless tried)
    std::vector<std::string> problems;  // codes that were decoded but could not be used, and why

    const BitImage& BitsOf(const QrCode& code) const { return code.inverted ? invertedBits : bits; }
};

class QrDecoder {
public:
    // Throws std::invalid_argument for an invalid view; never for image content.
    static QrDecodeResult Decode(const GreyView& grey, const QrDecodeOptions& options);
};

}  // namespace eng
