#pragma once
// Writes the AR camera's frames as PNG files, every Nth one, with the outline of each picture the
// tracker reports drawn over it (green while tracked, amber where its last pose puts it once it is
// out of sight), so a person can look at what the app saw. Files are named by virtual time and frame:
// "frame-000120-t0012.500.png".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/Image.h"
#include "engine/xr/CameraFrame.h"
#include "engine/xr/ImageTrackerBackend.h"

namespace guidehost {

class CameraFrameWriter {
public:
    CameraFrameWriter(std::filesystem::path folder, int every);

    // False (with `error`) when the folder cannot be made.
    bool Prepare(std::string& error);
    // Where a picture is in the world (its trackable's pose), for pictures not measured in the
    // frame at hand.
    using PoseOfFrame = std::function<std::optional<eng::Pose>(const std::string& picture)>;

    // Offers one AR frame; writes it when it is the Nth. A write that fails is logged once.
    void Offer(const eng::CameraFrame& frame, const std::vector<eng::ImageObservation>& seen, double virtualSeconds,
               const PoseOfFrame& poseOf = {});

    int Written() const { return written; }
    const std::filesystem::path& Folder() const { return folder; }

    // The frame with the outlines drawn (for tests and the writer).
    static eng::Image Annotate(const eng::CameraFrame& frame, const std::vector<eng::ImageObservation>& seen,
                               const PoseOfFrame& poseOf = {});

private:
    std::filesystem::path folder;
    int every;
    std::uint64_t offered = 0;
    int written = 0;
    bool reportedFailure = false;
};

}  // namespace guidehost
