#pragma once
// The QR benchmarks' frames: a stored grey picture beside this file, and the same picture as the
// tracker receives it (RGB, bottom row first, the signal in red, green and blue different), plus
// the decoder alone on the grey picture.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"

namespace qr_bench {

struct Frame {
    eng::Image grey;        // top row first
    eng::Image trackerRgb;  // bottom row first, the signal in red
};

inline Frame LoadFrame(const std::string& fileName) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / fileName;
    auto decoded = eng::ImageCodec::DecodeFile(path, eng::PixelFormat::Grey8);
    if (!decoded.image) throw std::runtime_error("cannot read " + path.string() + ": " + decoded.error);
    Frame f{*decoded.image, eng::Image(decoded.image->Width(), decoded.image->Height(), eng::PixelFormat::Rgb24)};
    const int w = f.grey.Width(), h = f.grey.Height();
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = f.grey.Row(h - 1 - y);
        uint8_t* out = f.trackerRgb.Row(y);
        for (int x = 0; x < w; ++x) out[3 * x] = in[x], out[3 * x + 1] = uint8_t(255 - in[x]), out[3 * x + 2] = uint8_t(x);
    }
    return f;
}

// The decoder's settings of the scan's first pass: QR only, no extra effort, no rotation, no
// downscaling, the global histogram.
inline ZXing::DecodeHints ScanSettings() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setBinarizer(ZXing::Binarizer::GlobalHistogram);
    return hints;
}

// zxing-cpp's ReadBarcodes on the grey picture; the frame holds exactly one code.
inline std::size_t RunZxing(const Frame& f, const ZXing::DecodeHints& hints) {
    const auto results = ZXing::ReadBarcodes(
        ZXing::ImageView(f.grey.Pixels().data(), f.grey.Width(), f.grey.Height(), ZXing::ImageFormat::Lum), hints);
    if (results.size() != 1) throw std::runtime_error("zxing found no code");
    return results.size();
}

}  // namespace qr_bench
