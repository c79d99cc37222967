#pragma once
// Pictures of the "/download/image/" route scaled to the requested size and encoded back in the
// stored picture's own format. Pictures are only ever made smaller: a side asked above the stored
// one gives the stored picture as it is.
//
// One scaling holds the stored file until it is decoded, then the decoded picture (at most
// kMaxDecodePixels, 4 bytes each), the scaled one (at most kMaxOutputSide squared) and its encoding:
// at most about 64 MB, and a few MB for the museum's usual pictures.

#include "engine/image/ImageCodec.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace museum {

class PictureScaler {
public:
    static constexpr int kMaxDecodeSide = 8192;
    static constexpr long long kMaxDecodePixels = 8LL * 1024 * 1024;
    static constexpr int kMaxOutputSide = 2048;
    static constexpr long long kMaxStoredBytes = 32LL * 1024 * 1024;

    struct Result {
        enum class Outcome { Scaled, Unchanged, TooLarge, Damaged };
        Outcome outcome = Outcome::Damaged;
        std::string bytes;  // the scaled picture when Scaled
        std::string error;  // what went wrong when Damaged, for the log
    };

    // The output size for a request: both given -> exactly that; one given -> the other in
    // proportion (rounded, at least 1); none, or a side above the stored one -> the stored size.
    // Nothing when the proportional side would exceed kMaxOutputSide.
    static std::optional<std::pair<int, int>> TargetSize(int sourceWidth, int sourceHeight, std::optional<int> width,
                                                         std::optional<int> height);

    // Unchanged when the target size is the stored picture's own, so its bytes go out as they are.
    // The stored bytes are let go as soon as they are decoded.
    static Result Scale(std::string stored, std::optional<int> width, std::optional<int> height);
};

}  // namespace museum
