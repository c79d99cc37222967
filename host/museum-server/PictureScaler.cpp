/*
 * Turns the bytes of a stored PNG or JPEG into a smaller picture of the same type. Scale sniffs
 * the type, decodes within fixed limits, asks TargetSize for the output size, then resizes and
 * encodes. It drops each large buffer once the next step no longer needs it. Nothing is shared
 * between calls, and failures come back in the Result.
 */
#include "host/museum-server/PictureScaler.h"

#include "engine/image/ImageResampler.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace museum {

namespace {
constexpr int kJpegQuality = 88;

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A PNG whose every pixel is opaque goes out with three channels again, as it was stored. Asked of
// the stored picture, so that the scaled one is converted, not the larger source.
bool PictureScalerIsOpaque(const eng::Image& image) {
    if (image.Format() != eng::PixelFormat::Rgba32) return true;
    const auto& pixels = image.Pixels();
    // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4; one value below
    // 255 settles it.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 255) return false;
    }
    return true;
}

eng::ImageLimits StoredPictureLimits() {
    eng::ImageLimits limits;
    limits.maxWidth = PictureScaler::kMaxDecodeSide;
    limits.maxHeight = PictureScaler::kMaxDecodeSide;
    limits.maxPixels = PictureScaler::kMaxDecodePixels;
    limits.maxFileBytes = PictureScaler::kMaxStoredBytes;
    return limits;
}
}  // namespace

std::optional<std::pair<int, int>> PictureScaler::TargetSize(int sourceWidth, int sourceHeight,
                                                             std::optional<int> width, std::optional<int> height) {
    if ((!width && !height) || (width && *width > sourceWidth) || (height && *height > sourceHeight)) {
        return std::make_pair(sourceWidth, sourceHeight);
    }
    if (width && height) return std::make_pair(*width, *height);
    // Width 1000 of a 4000x3000 source gives 1000 * 3000 / 4000 = 750. Width 100 of a 5000x2
    // source gives 0.04, which rounds to 0 and is raised to 1.
    auto proportional = [](int given, int along, int across) {
        long long value = std::llround(static_cast<double>(given) * across / along);
        return std::max(1LL, value);
    };
    long long other = width ? proportional(*width, sourceWidth, sourceHeight)
                            : proportional(*height, sourceHeight, sourceWidth);
    // Width 500 of a 1000x8000 source would need a height of 4000, above 2048, so there is no
    // size.
    if (other > kMaxOutputSide) return std::nullopt;
    return width ? std::make_pair(*width, static_cast<int>(other)) : std::make_pair(static_cast<int>(other), *height);
}

PictureScaler::Result PictureScaler::Scale(std::string stored, std::optional<int> width,
                                           std::optional<int> height) {
    using Outcome = Result::Outcome;
    // The outcome starts as Damaged, so the failing returns below set just the error.
    Result result;
    const auto type = eng::ImageCodec::Sniff(AsBytes(stored));
    if (type == eng::ImageFileType::Unknown) {
        result.error = "neither PNG nor JPEG";
        return result;
    }
    const auto format = type == eng::ImageFileType::Png ? eng::PixelFormat::Rgba32 : eng::PixelFormat::Rgb24;
    auto decoded = eng::ImageCodec::Decode(AsBytes(stored), format, StoredPictureLimits());
    // Swapping with an empty string releases the buffer, where clear() would usually keep its
    // capacity.
    std::string().swap(stored);
    if (!decoded.image) {
        result.error = decoded.error;
        return result;
    }
    const auto size = TargetSize(decoded.image->Width(), decoded.image->Height(), width, height);
    if (!size) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    // Leaves before the resize and a second lossy JPEG encoding; bytes stays empty, so the caller
    // needs its own copy of the stored file.
    if (size->first == decoded.image->Width() && size->second == decoded.image->Height()) {
        result.outcome = Outcome::Unchanged;
        return result;
    }
    // Must come before the reset below, which frees the source pixels.
    const bool opaque = PictureScalerIsOpaque(*decoded.image);
    eng::Image scaled = eng::ImageResampler::Resize(*decoded.image, size->first, size->second);
    decoded.image.reset();
    if (opaque && scaled.Format() == eng::PixelFormat::Rgba32) scaled = scaled.Converted(eng::PixelFormat::Rgb24);
    const auto encoded = type == eng::ImageFileType::Png ? eng::ImageCodec::EncodePng(scaled)
                                                         : eng::ImageCodec::EncodeJpeg(scaled, kJpegQuality);
    if (encoded.empty()) {
        result.error = "the scaled picture cannot be encoded";
        return result;
    }
    result.outcome = Outcome::Scaled;
    result.bytes.assign(encoded.begin(), encoded.end());
    return result;
}

}  // namespace museum
