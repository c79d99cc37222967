/*
 * Renders synthetic camera images of a modelled room, and derives matching ground truth and depth
 * from the same world data. The constructor paints six textures once; FrameAt then turns a time
 * into a frame index, looks up the camera pose at that index's own time and hands it to Render.
 * GroundTruthAt and CodesAt take the same path from time to index to pose, so their answers line
 * up with the rendered frame, and both end in Observe. DepthFor starts from a finished frame and
 * casts rays from its pose.
 */
#include "engine/xr/WorldCameraFeed.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "engine/image/ImageResampler.h"
#include "engine/xr/FrameClock.h"

namespace eng {

namespace {

// std::mt19937_64's sequence is fixed by the standard, so the room looks the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine(seed) {}
    // The top 53 bits fit a double exactly, so scaling by 2^-53 gives evenly spaced values from 0
    // up to, but not including, 1.
    double Next() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
    double Between(double lo, double hi) { return lo + (hi - lo) * Next(); }
    // Gives 0 to n - 1, so 256 covers every byte value. n must be at least 1: 0 would give -1.
    int Below(int n) { return std::min(n - 1, static_cast<int>(Next() * n)); }

private:
    std::mt19937_64 engine;
};

// Smooth random values in 0..1 over size x size pixels, `cells` across.
std::vector<float> NoiseField(int size, int cells, Random& random) {
    // Only the small grid is random; enlarging it blends neighbouring cells into blotches. It
    // takes cells * cells draws, so another cell count also shifts what later users of the
    // generator get.
    Image grid(cells, cells, PixelFormat::Grey8);
    for (auto& value : grid.Pixels()) value = static_cast<uint8_t>(random.Below(256));
    Image smooth = ImageResampler::Resize(grid, size, size);
    std::vector<float> field(smooth.Pixels().size());
    std::transform(smooth.Pixels().begin(), smooth.Pixels().end(), field.begin(), [](uint8_t v) { return v / 255.0f; });
    return field;
}

// The clamp has to come before the narrowing: 200 * 1.4 is 280, which becomes 255 here but would
// wrap to 24 in a byte.
uint8_t ScaledChannel(uint8_t channel, double factor) {
    return static_cast<uint8_t>(std::clamp(std::lround(channel * factor), 0L, 255L));
}

// Clips to the image, so callers may pass rectangles that hang over an edge: x0 = -5 with w = 20
// paints columns 0 to 14. A width or height of zero or less paints nothing. The image must have
// three bytes per pixel.
void FillRect(Image& image, int x0, int y0, int w, int h, const std::array<uint8_t, 3>& colour) {
    for (int y = std::max(0, y0); y < std::min(image.Height(), y0 + h); ++y) {
        uint8_t* row = image.Row(y);
        for (int x = std::max(0, x0); x < std::min(image.Width(), x0 + w); ++x) {
            std::copy(colour.begin(), colour.end(), row + 3 * x);
        }
    }
}

// Each channel gets its own draw, which shifts the hue as well as the brightness. The braces fix
// the order of the draws: red, green, blue.
std::array<uint8_t, 3> Tint(Color32 base, double factor, Random& random, double spread) {
    return {ScaledChannel(base.r, factor * random.Between(1 - spread, 1 + spread)),
            ScaledChannel(base.g, factor * random.Between(1 - spread, 1 + spread)),
            ScaledChannel(base.b, factor * random.Between(1 - spread, 1 + spread))};
}

enum class Surface { Wall, Floor, Ceiling };

// One face of the room: plaster with soft blotches; walls carry frames, boards and rails, the floor
// is tiled. Cheap to make (once per feed) and enough clutter for a detector to sift through.
Image RoomTexture(Surface surface, const WorldBackground& look, std::uint64_t seed) {
    // One generator serves the whole texture, so a draw added or removed early changes everything
    // painted after it.
    Random random(seed);
    const int size = look.textureSize;
    const float clutter = look.clutter;
    const Color32 base = surface == Surface::Floor ? look.floor : look.wall;
    Image image(size, size, PixelFormat::Rgb24);
    std::vector<float> coarse = NoiseField(size, 6, random);
    // At least two cells across, so that tiny textures still have something to blend; a size of
    // 512 gives 64.
    std::vector<float> fine = NoiseField(size, std::max(2, size / 8), random);
    const double brightness = surface == Surface::Ceiling ? 1.1 : 1.0;
    for (int y = 0; y < size; ++y) {
        uint8_t* row = image.Row(y);
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            // With clutter 1 and brightness 1 the factor stays within 0.775 to 1.225; with clutter
            // 0 the face is one flat colour.
            const double f = brightness * (1 + clutter * (0.3 * (coarse[i] - 0.5) + 0.15 * (fine[i] - 0.5)));
            row[3 * x] = ScaledChannel(base.r, f);
            row[3 * x + 1] = ScaledChannel(base.g, f);
            row[3 * x + 2] = ScaledChannel(base.b, f);
        }
    }
    if (surface == Surface::Floor) {
        // A size of 1024 gives tiles of 128 pixels with a 4 pixel margin on each side, so 8 pixels
        // of the plaster underneath show between neighbours. When 8 does not divide the size, the
        // loops start one more row and column, which FillRect clips.
        const int tiles = 8, tile = std::max(2, size / tiles), grout = std::max(1, size / 256);
        for (int ty = 0; ty * tile < size; ++ty) {
            for (int tx = 0; tx * tile < size; ++tx) {
                const auto colour =
                    Tint(base, random.Between(1 - 0.1 * clutter, 1 + 0.1 * clutter), random, 0.03 * clutter);
                FillRect(image, tx * tile + grout, ty * tile + grout, tile - 2 * grout, tile - 2 * grout, colour);
            }
        }
    } else if (surface == Surface::Wall) {
        // Clutter scales the number of shapes too: 0.5 gives 16, and 0 leaves the plaster bare.
        const int shapes = static_cast<int>(std::lround(32 * clutter));
        for (int s = 0; s < shapes; ++s) {
            const int w = static_cast<int>(random.Between(size / 40.0, size / 6.0));
            const int h = static_cast<int>(random.Between(size / 40.0, size / 6.0));
            const int x = random.Below(size), y = random.Below(size);
            const auto fill = Tint(base, random.Between(0.55, 1.25), random, 0.2);
            // The darker, larger rectangle goes down first; the fill then covers its middle and
            // leaves only the border showing.
            if (random.Next() < 0.5) {
                const int border = std::max(1, size / 200);
                FillRect(image, x - border, y - border, w + 2 * border, h + 2 * border, Tint(base, 0.35, random, 0.1));
            }
            FillRect(image, x, y, w, h, fill);
        }
        const int rails = static_cast<int>(std::lround(3 * clutter));
        for (int r = 0; r < rails; ++r) {
            FillRect(image, 0, random.Below(size), size, std::max(1, size / 128), Tint(base, 0.6, random, 0.05));
        }
    }
    return image;
}

// The room's box around the camera: outward direction and the direction of the texture's top.
struct RoomFace {
    Vector3 out;
    Vector3 up;
    Surface surface;
};
// The position in this table picks both the texture slot and its seed, so reordering the entries
// changes how the room looks. up must be perpendicular to out, because Render takes their cross
// product as the texture's right.
constexpr std::array<RoomFace, 6> kRoomFaces{{
    {{0, 0, 1}, {0, 1, 0}, Surface::Wall},
    {{1, 0, 0}, {0, 1, 0}, Surface::Wall},
    {{0, 0, -1}, {0, 1, 0}, Surface::Wall},
    {{-1, 0, 0}, {0, 1, 0}, Surface::Wall},
    {{0, -1, 0}, {0, 0, 1}, Surface::Floor},
    {{0, 1, 0}, {0, 0, -1}, Surface::Ceiling},
}};

// Spreads a seed and a small salt over all 64 bits, so neighbouring salts give unrelated
// sequences. Salts 0 to 5 belong to the room's faces and 1000 to the lens; a new use needs a salt
// of its own.
std::uint64_t MixSeed(std::uint64_t seed, std::uint64_t salt) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (salt + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Compares exactly, so only a light that changes nothing skips the pass over the pixels.
bool IsPlainLight(const FrameLight& light) {
    return light.ambient == 0 && light.gain == 1 && light.gradient.x == 0 && light.gradient.y == 0;
}

// A rectangle in the camera's frame for depth rays: centre, normal and the two in-plane axes.
struct DepthSurface {
    // The axes must have unit length, because distances along them are compared directly with the
    // half sizes in metres.
    Vector3 centre, normal, axisX, axisZ;
    float halfX, halfZ;
};

}  // namespace

// The initialisers read the member world, as worldIn has already been moved from. It must
// therefore stay declared before the composers, and the pointer must not be null.
WorldCameraFeed::WorldCameraFeed(std::shared_ptr<const VisitWorld> worldIn)
    : world(std::move(worldIn)),
      composer(world->intrinsics, world->nearClip, world->farClip),
      backgroundComposer(world->intrinsics, 0.01f, 10.0f) {
    for (std::size_t i = 0; i < kRoomFaces.size(); ++i) {
        roomFaces[i] =
            FramePicture::From(RoomTexture(kRoomFaces[i].surface, world->background, MixSeed(world->seed, i)));
    }
}

// Has no way to report a failure: the clock's error text is dropped and frame 0 is the answer.
std::uint64_t WorldCameraFeed::FrameIndexAt(double time) const {
    std::uint64_t index = 0;
    std::string error;
    return FrameClock{world->fps}.IndexAt(std::clamp(time, 0.0, FrameClock::kLatestTime), index, error) ? index : 0;
}

std::optional<CameraFrame> WorldCameraFeed::FrameAt(double time, std::string& error) {
    error.clear();
    // Written as a negated comparison so that a frame rate that is not a number is refused as
    // well.
    if (!world->intrinsics.Valid() || !(world->fps > 0)) {
        error = "the world's camera has no valid lens or frame rate";
        return std::nullopt;
    }
    std::uint64_t index = 0;
    if (!FrameClock{world->fps}.IndexAt(time, index, error)) return std::nullopt;
    // Comes after the clock's check, so a bad time is reported as an error and not mistaken for
    // the end. A time equal to the duration is already past the end.
    if (time >= world->duration) return std::nullopt;
    // Engine frames that fall into one camera frame share a single rendering: at 30 fps, 0.10 s
    // and 0.12 s are both frame 3.
    if (lastFrame && lastFrame->index == index) return lastFrame;
    CameraFrame frame;
    frame.index = index;
    // The frame's own start, not the time asked for: 0.12 s at 30 fps is stamped 0.1 s, and the
    // pose is taken there.
    frame.time = FrameTime(index);
    frame.pose = world->CameraPoseAt(frame.time);
    frame.intrinsics = world->intrinsics;
    Image pixels = Render(frame.pose, index);
    frame.image = std::make_shared<const Image>(std::move(pixels));
    lastFrame = frame;
    return frame;
}

Image WorldCameraFeed::Render(const Pose& camera, std::uint64_t index) {
    Image frame = composer.NewFrame();
    // The room is turned by the camera's rotation but never moved by its position, so walking
    // about gives no parallax in the background.
    const Quaternion toCamera = Quaternion::Inverse(camera.rotation);
    for (std::size_t i = 0; i < kRoomFaces.size(); ++i) {
        const RoomFace& face = kRoomFaces[i];
        const Vector3 right = Vector3::Cross(face.up, face.out);
        // Top left, top right, bottom right, bottom left as seen from inside. The faces are 1 unit
        // away and their corners about 1.73, well within the background composer's range of 0.01
        // to 10, whatever the world's clip distances are.
        const std::array<Vector3, 4> corners{
            toCamera * (face.out - right + face.up), toCamera * (face.out + right + face.up),
            toCamera * (face.out + right - face.up), toCamera * (face.out - right - face.up)};
        backgroundComposer.DrawPicture(frame, roomFaces[i], corners);
    }

    struct Placed {
        const WorldPicture* picture;
        float distance;
    };
    std::vector<Placed> visible;
    for (const auto* list : {&world->targets, &world->distractors, &world->posters}) {
        for (const WorldPicture& picture : *list) {
            // Up() is the picture's outward normal, so zero or less means the camera is behind it
            // or exactly edge-on.
            if (!picture.picture || Vector3::Dot(camera.position - picture.pose.position, picture.pose.Up()) <= 0)
                continue;
            visible.push_back({&picture, Vector3::Distance(camera.position, picture.pose.position)});
        }
    }
    // Nearer pictures are painted over farther ones, judged by their centres. At equal distance
    // the list order holds, so a poster covers a distractor and a distractor covers a target.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const Placed& a, const Placed& b) { return a.distance > b.distance; });
    for (const Placed& placed : visible) {
        std::array<Vector3, 4> corners = placed.picture->Corners();
        for (Vector3& c : corners) c = camera.InverseTransformPoint(c);
        composer.DrawPicture(frame, *placed.picture->picture, corners);
    }

    // Light belongs to the scene and the lens to the camera, so the blur and noise must work on
    // pixels that are already lit.
    if (!IsPlainLight(world->light)) composer.ApplyLight(frame, world->light);
    // A failed JPEG round trip leaves the frame as it was: the picture is still right, only less
    // like a phone's.
    composer.ApplyLens(frame, world->lens, MixSeed(world->seed, 1000), index);
    return frame;
}

// Unlike FrameAt, this does not stop at the world's duration.
std::vector<TargetGroundTruth> WorldCameraFeed::GroundTruthAt(double time) const {
    return GroundTruthFor(world->CameraPoseAt(FrameTime(FrameIndexAt(time))));
}

// The corners are a copy because the loop overwrites them with camera coordinates; CodesFor passes
// its worldCorners, which must stay in world space.
void WorldCameraFeed::Observe(const Pose& camera, const Pose& pose, std::array<Vector3, 4> corners,
                              TargetGroundTruth& truth) const {
    const CameraIntrinsics& k = world->intrinsics;
    const Pose toCamera = camera.Inverse();
    truth.poseInCamera = toCamera * pose;
    truth.facesCamera = Vector3::Dot(camera.position - pose.position, pose.Up()) > 0;
    truth.cornersInFront = true;
    bool allInside = true;
    for (int i = 0; i < 4; ++i) {
        corners[i] = toCamera.TransformPoint(corners[i]);
        // A corner nearer than the near plane is not projected, and its entry in truth.corners is
        // not written.
        const bool front = corners[i].z >= world->nearClip && k.Project(corners[i], truth.corners[i]);
        truth.cornersInFront = truth.cornersInFront && front;
        // Pixel centres are whole numbers, so an image 640 wide spans -0.5 to 639.5. Testing front
        // first keeps unprojected corners out of the comparison.
        allInside = allInside && front && truth.corners[i].x >= -0.5f && truth.corners[i].y >= -0.5f &&
                    truth.corners[i].x <= k.width - 0.5f && truth.corners[i].y <= k.height - 0.5f;
    }
    // Corners alone cannot decide this: a picture close to the camera can fill the image with all
    // four outside it. The polygon needs the corners in camera space, hence after the loop.
    truth.inView = truth.facesCamera && !composer.VisiblePolygon(corners).empty();
    truth.fullyInView = truth.facesCamera && allInside;
}

std::vector<TargetGroundTruth> WorldCameraFeed::GroundTruthFor(const Pose& camera) const {
    std::vector<TargetGroundTruth> truths;
    // Considers each target by itself: one hidden behind another picture still counts as in view.
    for (const WorldPicture& target : world->targets) {
        TargetGroundTruth truth;
        truth.name = target.name;
        truth.sizeM = {target.widthM, target.HeightM()};
        Observe(camera, target.pose, target.Corners(), truth);
        truths.push_back(truth);
    }
    return truths;
}

std::vector<CodeGroundTruth> WorldCameraFeed::CodesAt(double time) const {
    return CodesFor(world->CameraPoseAt(FrameTime(FrameIndexAt(time))));
}

std::vector<CodeGroundTruth> WorldCameraFeed::CodesFor(const Pose& camera) const {
    std::vector<CodeGroundTruth> truths;
    // The index counts posters without a code too. If only posters 0 and 2 carry one, the two
    // results hold 0 and 2.
    for (std::size_t i = 0; i < world->posters.size(); ++i) {
        const WorldPicture& poster = world->posters[i];
        if (!poster.code) continue;
        CodeGroundTruth truth;
        truth.name = poster.name;
        truth.poster = i;
        truth.text = poster.code->Text();
        truth.dimension = poster.code->Dimension();
        truth.version = poster.code->Version();
        truth.widthM = poster.codeWidthM;
        truth.sizeM = {poster.codeWidthM, poster.codeWidthM};
        truth.pose = poster.pose;
        truth.worldCorners = poster.CodeCorners();
        Observe(camera, poster.pose, truth.worldCorners, truth);
        truths.push_back(truth);
    }
    return truths;
}

DepthSupport WorldCameraFeed::DepthSupportAt(double secondsSinceAsked) const {
    // The negated comparison also answers Unknown for a time that is not a number.
    if (world->depth.never || !(secondsSinceAsked >= world->depth.answerAfter)) return DepthSupport::Unknown;
    return world->depth.support;
}

bool WorldCameraFeed::DepthFor(const CameraFrame& frame, DepthImage& out) {
    // Every refusal happens before out is touched, so on false the caller's image is unchanged.
    if (world->depth.never || world->depth.support != DepthSupport::Supported || !frame.intrinsics.Valid())
        return false;
    const Pose toCamera = frame.pose.Inverse();
    std::vector<DepthSurface> surfaces;
    // Rectangles lie in their pose's x-z plane with Up() as the normal, which is why a picture's
    // height is passed as sizeZ.
    auto add = [&](const Pose& pose, float sizeX, float sizeZ) {
        const Pose local = toCamera * pose;
        surfaces.push_back({local.position, local.Up(), local.Right(), local.Forward(), 0.5f * sizeX, 0.5f * sizeZ});
    };
    for (const PlaneDescription& plane : world->planes) add(plane.pose, plane.extents.x, plane.extents.y);
    for (const auto* list : {&world->targets, &world->distractors, &world->posters}) {
        for (const WorldPicture& picture : *list) add(picture.pose, picture.widthM, picture.HeightM());
    }

    const int w = world->depth.width, h = world->depth.height;
    out.width = w;
    out.height = h;
    // Zero stays wherever a ray hits nothing in range.
    out.metres.assign(static_cast<std::size_t>(w) * h, 0.0f);
    const CameraIntrinsics& k = frame.intrinsics;
    // Camera pixels per depth pixel. With 640 over 160 the scale is 4, and depth column 0 looks
    // through 1.5, the middle of camera columns 0 to 3.
    const float sx = static_cast<float>(k.width) / w, sy = static_cast<float>(k.height) / h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The depth pixel's centre in the camera image's pixels.
            const Vector3 ray = k.Unproject({(x + 0.5f) * sx - 0.5f, (y + 0.5f) * sy - 0.5f});
            float nearest = 0;
            for (const DepthSurface& s : surfaces) {
                const float facing = Vector3::Dot(s.normal, ray);
                // A ray almost parallel to the plane would divide by nearly zero.
                if (std::abs(facing) < 1e-9f) continue;
                // Solves normal · (ray * t) = normal · centre. For a centre at (0, 0, 2) with
                // normal (0, 0, -1), the ray (0.1, 0, 1) gives -2 / -1 = 2. The sign of facing is
                // not checked, so backs of pictures count too, unlike in Render.
                const float along = Vector3::Dot(s.normal, s.centre) / facing;  // ray.z is 1: this is the depth
                if (!(along >= world->nearClip && along <= world->farClip) || (nearest > 0 && along >= nearest))
                    continue;
                const Vector3 offset = ray * along - s.centre;
                // Only a hit inside the rectangle may lower nearest; otherwise the endless plane
                // of a small picture would hide what lies beyond its edges.
                if (std::abs(Vector3::Dot(offset, s.axisX)) <= s.halfX &&
                    std::abs(Vector3::Dot(offset, s.axisZ)) <= s.halfZ) {
                    nearest = along;
                }
            }
            out.metres[static_cast<std::size_t>(y) * w + x] = nearest;
        }
    }
    return true;
}

}  // namespace eng
