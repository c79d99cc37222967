/*
 * Takes every Nth camera frame offered, draws the outlines of the observed pictures on an RGB copy
 * and writes that as a PNG. Offer does the counting and the file work and leaves the drawing to
 * Annotate, which can be used alone as it keeps no state. Corners come from the observation when
 * it was measured in this very frame, and otherwise from the picture's pose in the world,
 * projected through the frame's camera.
 */
#include "host/guide/CameraFrameWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"

namespace guidehost {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

constexpr Rgb kTracked{40, 220, 90};
constexpr Rgb kLimited{240, 170, 30};

// Points outside the picture are dropped here, so lines may run over its edge. The three bytes a
// pixel hold because Annotate converts to Rgb24 first.
void Dot(eng::Image& image, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return;
    std::uint8_t* p = image.Row(y) + static_cast<std::size_t>(x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// A line `width` pixels thick; points far outside the picture are clipped by the step count.
void Line(eng::Image& image, eng::Vector2 a, eng::Vector2 b, int width, Rgb c) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length)) return;
    // Two steps a pixel leave no gaps after rounding: a line of 10 pixels gets 21 points. At least
    // one step avoids a division by zero when both ends meet, and the upper limit bounds the work
    // for corners far away.
    int steps = std::clamp(static_cast<int>(length * 2), 1, 20000);
    int half = width / 2;
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        int x = static_cast<int>(std::lround(a.x + dx * t)), y = static_cast<int>(std::lround(a.y + dy * t));
        for (int oy = -half; oy <= half; ++oy)
            for (int ox = -half; ox <= half; ++ox) Dot(image, x + ox, y + oy, c);
    }
}

}  // namespace

// At least 1, because Offer divides by it.
CameraFrameWriter::CameraFrameWriter(std::filesystem::path folderIn, int everyIn)
    : folder(std::move(folderIn)), every(std::max(1, everyIn)) {}

bool CameraFrameWriter::Prepare(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Where a picture's corners fall in `frame`: measured there, or where its pose in the world puts
// them. False when they cannot be placed (no pose, behind the camera).
static bool CornersIn(const eng::CameraFrame& frame, const eng::ImageObservation& o,
               const CameraFrameWriter::PoseOfFrame& poseOf, std::array<eng::Vector2, 4>& out) {
    if (o.frameIndex == frame.index) {
        out = o.corners;
        return true;
    }
    if (!poseOf || o.sizeMetres.x <= 0) return false;
    auto inWorld = poseOf(o.name);
    if (!inWorld) return false;
    // Takes the picture's pose from the world into the camera's space, where the intrinsics can
    // project it.
    eng::Pose inNow = frame.pose.Inverse() * *inWorld;
    const float w = o.sizeMetres.x / 2, h = o.sizeMetres.y / 2;
    // The picture lies flat in its own x and z axes, centred on its origin: 0.4 by 0.3 m gives
    // corners at 0.2 and 0.15 either way. The order must match the measured corners, with 0 and 1
    // on the top edge, as Annotate marks that edge.
    const eng::Vector3 local[4] = {{-w, 0, h}, {w, 0, h}, {w, 0, -h}, {-w, 0, -h}};
    for (int i = 0; i < 4; ++i)
        if (!frame.intrinsics.Project(inNow.TransformPoint(local[i]), out[i])) return false;
    return true;
}

eng::Image CameraFrameWriter::Annotate(const eng::CameraFrame& frame, const std::vector<eng::ImageObservation>& seen,
                                       const PoseOfFrame& poseOf) {
    eng::Image image = frame.image ? frame.image->Converted(eng::PixelFormat::Rgb24) : eng::Image();
    if (image.Empty()) return image;
    for (const auto& o : seen) {
        if (o.state == eng::TrackingState::None) continue;
        std::array<eng::Vector2, 4> corners;
        if (!CornersIn(frame, o, poseOf, corners)) continue;
        Rgb colour = o.state == eng::TrackingState::Tracking ? kTracked : kLimited;
        // The remainder closes the outline, joining corner 3 to corner 0.
        for (int i = 0; i < 4; ++i) Line(image, corners[i], corners[(i + 1) % 4], 3, colour);
        // The top edge marked, so the picture's orientation shows.
        eng::Vector2 mid{(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2};
        // The middle of a diagonal. For corners (0,0), (100,0), (100,60) and (0,60) the mark runs
        // from (50,30) up to (50,0).
        eng::Vector2 centre{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
        Line(image, centre, mid, 1, colour);
    }
    return image;
}

void CameraFrameWriter::Offer(const eng::CameraFrame& frame, const std::vector<eng::ImageObservation>& seen,
                              double virtualSeconds, const PoseOfFrame& poseOf) {
    // The first offer is always taken; with `every` at 3, offers 0, 3 and 6 are. Offers are
    // counted, not frame indexes, and a frame without an image uses up its turn.
    if (offered++ % static_cast<std::uint64_t>(every) != 0) return;
    eng::Image image = Annotate(frame, seen, poseOf);
    if (image.Empty()) return;
    char name[64];
    std::snprintf(name, sizeof name, "frame-%06llu-t%08.3f.png", static_cast<unsigned long long>(frame.index),
                  virtualSeconds);
    std::string error;
    auto bytes = eng::ImageCodec::EncodePng(image);
    if (!eng::AtomicFile::Write(folder / name, std::string(bytes.begin(), bytes.end()), &error)) {
        // A full disk would fail again at each frame, so only the first failure is logged; later
        // frames are still tried.
        if (!reportedFailure) eng::Log::Warning("[HOST] cannot write the camera frame {}: {}", name, error);
        reportedFailure = true;
        return;
    }
    ++written;
}

}  // namespace guidehost
