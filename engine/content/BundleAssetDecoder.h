#pragma once
// Turns one entry of a bundle into the asset its catalog type names (BundleAsset.h). The entry is
// read by offset; nothing else of the bundle is read. Every kind has a size limit, JSON a nesting
// limit, pictures ImageCodec's pixel limits,
// audio clips AudioDecoder's limits; a clip is decoded where it lies (WAV, Ogg Vorbis, MP3, FLAC).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleAsset.h"
#include "engine/image/ImageCodec.h"
#include "engine/media/AudioDecoder.h"

namespace eng {

struct BundleAssetLimits {
    std::size_t maxTextBytes = 16 * 1024 * 1024;   // JSON descriptions and text
    int maxJsonDepth = 64;
    std::size_t maxAudioBytes = 256 * 1024 * 1024;  // encoded, as it lies in the bundle
    AudioDecodeLimits audio;                         // channels, rate and decoded length
    ImageLimits image{8192, 8192, 8192LL * 8192, 64LL * 1024 * 1024};
};

class BundleAssetDecoder {
public:
    // Whether `type` is one this decoder makes.
    static bool IsKnownType(std::string_view type);
    // The asset `key` out of `entry`, or null with `error` set.
    static BundleAssetPtr Decode(const std::shared_ptr<const BundleArchive>& archive, std::string_view key,
                                 std::string_view entry, std::string_view type, const BundleAssetLimits& limits,
                                 std::string& error);
};

}  // namespace eng
