#pragma once
// Pictures of the "/download/image/" route scaled to the requested size and encoded back in the
// stored picture's own format.

#include "engine/image/ImageCodec.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace museum {

class PictureScaler {
public:
    static constexpr int kMaxDecodeSide = 8192;
    static constexpr int kMaxOutputSide = 4096;
    static constexpr long long kMaxStoredBytes = 32LL * 1024 * 1024;

    struct Result {
        enum class Outcome { Scaled, Unchanged, TooLarge, Damaged };
        Outcome outcome = Outcome::Damaged;
        std::string bytes;  // the scaled picture when Scaled
        std::string error;  // what went wrong when Damaged, for the log
    };

    // The output size for a request: both given -> exactly that; one given -> the other in
    // proportion (rounded, at least 1); none -> the stored size. Nothing when the proportional
    // side would exceed kMaxOutputSide.
    static std::optional<std::pair<int, int>> TargetSize(int sourceWidth, int sourceHeight, std::optional<int> width,
                                                         std::optional<int> height);

    // Unchanged when the stored picture already has the target size, so its bytes go out as they are.
    static Result Scale(std::string_view stored, std::optional<int> width, std::optional<int> height);
};

}  // namespace museum
