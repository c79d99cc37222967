// A stored picture scaled for "/download/image/" as museum-server does it, through the engine's
// PNG and JPEG decoders with their limits and its resampler. The first two bytes choose the
// requested width and height (0 leaves a side out), the rest is the stored file. Any bytes give
// a picture of exactly the size asked for, the stored one unchanged, a refusal of a too large
// size, or an error message.

#include "host/museum-server/PictureScaler.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::optional<int> Side(uint8_t byte) {
    // Small sizes keep each run quick; 0 and 1 are the edges that matter.
    if (byte % 33 == 0) return std::nullopt;
    return byte % 33;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto width = Side(data[0]);
    const auto height = Side(data[1]);
    const std::string_view stored(reinterpret_cast<const char*>(data + 2), size - 2);
    using Outcome = museum::PictureScaler::Result::Outcome;
    const auto result = museum::PictureScaler::Scale(std::string(stored), width, height);
    switch (result.outcome) {
    case Outcome::Damaged: Require(!result.error.empty()); return 0;
    case Outcome::TooLarge: Require(!width || !height); return 0;
    case Outcome::Unchanged: return 0;
    case Outcome::Scaled: break;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(result.bytes.data()), result.bytes.size());
    Require(eng::ImageCodec::Sniff(bytes) ==
            eng::ImageCodec::Sniff({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()}));
    const auto decoded = eng::ImageCodec::Decode(bytes, eng::PixelFormat::Rgba32);
    Require(decoded.image.has_value());
    if (width) Require(decoded.image->Width() == *width);
    if (height) Require(decoded.image->Height() == *height);
    return 0;
}
