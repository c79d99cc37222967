/*
 * Turns a JSON description of a world into a VisitWorld and later answers geometry questions about
 * it, such as picture corners and the camera's pose at a time. Control runs from LoadFile (bounded
 * read, JSON parse) to FromJson, which gives an empty world to a WorldParser; its section methods
 * write straight into that world. A value of the wrong kind or range ends the whole parse with an
 * exception that FromJson turns into an error text, and the half-filled world is dropped. A
 * picture file that cannot be read is only logged and left out. The check for targets out of view
 * runs last, because it needs the finished camera, path and targets.
 */
#include "engine/xr/VisitWorld.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/content/LimitedFile.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/xr/JsonFields.h"

namespace eng {

namespace {

using nlohmann::json;
// Object and Text are engine classes as well, so those two readers go by their full names.
using namespace jsonfields;

// The range check on each channel is what makes the narrowing to 8 bits lossless. Alpha is not
// read; it is fixed at 255.
Color32 Colour(const json& value, const std::string& place) {
    if (!value.is_array() || value.size() != 3) Fail(place, "must be an array of 3 whole numbers 0..255");
    std::array<std::uint8_t, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(IntegerIn(value[i], Item(place, i), 0, 255));
    return {c[0], c[1], c[2], 255};
}

// The rotation a picture faces `facing` with (its +y) and its top edge (its +z) up; a picture
// facing straight up or down has its top edge toward +z of the world.
Quaternion FacingRotation(Vector3 facing, const std::string& place) {
    // The zero test below counts on a zero direction staying zero when normalised.
    Vector3 normal = facing.Normalized();
    if (normal.SqrMagnitude() == 0) Fail(place, "must be a direction, not zero");
    Vector3 top = Vector3::ProjectOnPlane(Vector3::Up, normal).Normalized();
    // Projecting Up leaves nothing when the picture faces straight up or down, so Forward takes
    // over. Facing (0, 1, 0): Up projects to zero, Forward stays (0, 0, 1), and the top edge
    // points to world +z. Facing (0, 0, -1): Up survives whole and this line does nothing.
    if (top.SqrMagnitude() < 1e-6f) top = Vector3::ProjectOnPlane(Vector3::Forward, normal).Normalized();
    // The first argument becomes local +z and the second local +y, which matches the picture
    // frame: top edge along +z, face along +y.
    return Quaternion::LookRotation(top, normal);
}

// "rotation", "eulerAngles" or (where allowed) "facing": at most one; none is no rotation.
Quaternion OrientationOf(const json& object, const std::string& place, bool allowFacing) {
    // Where facing is not allowed (planes) the key is not looked up at all, so it cannot clash
    // with the other two.
    const json* rotation = Find(object, "rotation");
    const json* euler = Find(object, "eulerAngles");
    const json* facing = allowFacing ? Find(object, "facing") : nullptr;
    // Each comparison gives 0 or 1, so the sum counts the keys present: rotation together with
    // facing gives 2 and fails.
    if ((rotation != nullptr) + (euler != nullptr) + (facing != nullptr) > 1) {
        Fail(place,
             allowFacing ? "give one of rotation, eulerAngles and facing" : "give rotation or eulerAngles, not both");
    }
    if (rotation) return Rotation(*rotation, Member(place, "rotation"));
    if (euler) return Quaternion::Euler(Vec3(*euler, Member(place, "eulerAngles")));
    if (facing) return FacingRotation(Vec3(*facing, Member(place, "facing")), Member(place, "facing"));
    return Quaternion::Identity;
}

// Serves one parse of one world. It keeps a reference to the caller's world, which must outlive
// it, and leaves that world partly filled if a section throws. The picture cache lives as long as
// the parser, so targets, distractors and posters share decoded files within one world but not
// between worlds.
class WorldParser {
public:
    WorldParser(const std::filesystem::path& baseIn, VisitWorld& worldIn) : base(baseIn), world(worldIn) {}

    void Parse(const json& value, const std::string& place) {
        jsonfields::Object(value, place);
        WarnUnknownKeys(
            "[World]", value, place,
            {"camera", "targets", "distractors", "posters", "planes", "background", "light", "lens", "seed", "depth"});
        // The camera is the only required section; a section that is absent leaves the defaults
        // VisitWorld was built with.
        ParseCamera(Need(value, "camera", place), Member(place, "camera"));
        if (const json* seed = Find(value, "seed")) {
            if (!seed->is_number_integer()) Fail(Member(place, "seed"), "must be a whole number");
            // An unsigned value is read as such so that seeds above the signed 64-bit maximum
            // survive. A negative seed wraps: -1 becomes 18446744073709551615. A number written
            // 5.0 is a float to the JSON library and is refused above.
            world.seed = seed->is_number_unsigned() ? seed->get<std::uint64_t>()
                                                    : static_cast<std::uint64_t>(seed->get<std::int64_t>());
        }
        if (const json* targets = Find(value, "targets"))
            ParsePictures(*targets, Member(place, "targets"), true, world.targets);
        if (const json* d = Find(value, "distractors"))
            ParsePictures(*d, Member(place, "distractors"), false, world.distractors);
        if (const json* posters = Find(value, "posters")) ParsePosters(*posters, Member(place, "posters"));
        if (const json* planes = Find(value, "planes")) ParsePlanes(*planes, Member(place, "planes"));
        if (const json* b = Find(value, "background")) ParseBackground(*b, Member(place, "background"));
        if (const json* light = Find(value, "light")) ParseLight(*light, Member(place, "light"));
        if (const json* lens = Find(value, "lens")) ParseLens(*lens, Member(place, "lens"));
        if (const json* depth = Find(value, "depth")) ParseDepth(*depth, Member(place, "depth"));
        // Has to come after the camera and the targets are parsed, since it projects the targets
        // with the intrinsics along the path.
        WarnTargetsOutOfView(Member(place, "targets"));
    }

private:
    void ParseCamera(const json& camera, const std::string& place) {
        jsonfields::Object(camera, place);
        WarnUnknownKeys("[World]", camera, place, {"resolution", "fovY", "near", "far", "fps", "duration", "path"});
        const auto resolution = Resolution(Need(camera, "resolution", place), Member(place, "resolution"), 16, 4096);
        double fov = NumberIn(Need(camera, "fovY", place), Member(place, "fovY"), 1, 170);
        world.intrinsics = CameraIntrinsics::FromVerticalFov(resolution[0], resolution[1], static_cast<float>(fov));
        if (const json* n = Find(camera, "near"))
            world.nearClip = static_cast<float>(Positive(*n, Member(place, "near")));
        if (const json* f = Find(camera, "far")) world.farClip = static_cast<float>(Positive(*f, Member(place, "far")));
        // Compared after both values or their defaults are in place, so giving near as 150 without
        // far fails against the default far of 100. The comparison is on the narrowed floats, so
        // two values that round to the same float are refused as well.
        if (!(world.farClip > world.nearClip)) Fail(Member(place, "far"), "must be beyond near");
        if (const json* fps = Find(camera, "fps")) world.fps = NumberIn(*fps, Member(place, "fps"), 1, 240);
        if (const json* d = Find(camera, "duration")) world.duration = Positive(*d, Member(place, "duration"));

        const std::string pathPlace = Member(place, "path");
        const json& path = Array(Need(camera, "path", place), pathPlace);
        // With this check a parsed world has at least one keyframe, so CameraPoseAt has a pose to
        // give.
        if (path.empty()) Fail(pathPlace, "must hold at least one keyframe");
        for (std::size_t i = 0; i < path.size(); ++i) {
            const std::string at = Item(pathPlace, i);
            const json& key = jsonfields::Object(path[i], at);
            WarnUnknownKeys("[World]", key, at, {"t", "position", "rotation", "lookAt"});
            CameraKeyframe frame;
            frame.time = NumberIn(Need(key, "t", at), Member(at, "t"), 0, 1e7);
            // Times must strictly increase, because CameraPoseAt searches the path by time and
            // divides by the gap between neighbours. Keyframes at 2 and 2 would make that gap
            // zero. The negated form would refuse a NaN too.
            if (!world.path.empty() && !(frame.time > world.path.back().time)) {
                Fail(Member(at, "t"), "must be later than the keyframe before");
            }
            frame.pose.position = Vec3(Need(key, "position", at), Member(at, "position"));
            const json* rotation = Find(key, "rotation");
            const json* lookAt = Find(key, "lookAt");
            if (rotation && lookAt) Fail(at, "give rotation or lookAt, not both");
            if (rotation) frame.pose.rotation = Rotation(*rotation, Member(at, "rotation"));
            if (lookAt) {
                // lookAt is a point in the world, turned into a direction from this keyframe's
                // position. It holds at the keyframe only: between keyframes the rotation is
                // interpolated, so the camera may drift off the point.
                Vector3 direction = Vec3(*lookAt, Member(at, "lookAt")) - frame.pose.position;
                // A squared length of 1e-10 is a distance of 0.00001; closer than that, the
                // direction would be mostly rounding error.
                if (direction.SqrMagnitude() < 1e-10f) Fail(Member(at, "lookAt"), "must differ from the position");
                frame.pose.rotation = Quaternion::LookRotation(direction);
            }
            world.path.push_back(frame);
        }
    }

    // With `named` every picture needs a name that is unique in its list; otherwise a name is
    // optional and may repeat. Pictures whose file cannot be read are skipped, so `out` can end up
    // shorter than the list.
    void ParsePictures(const json& list, const std::string& place, bool named, std::vector<WorldPicture>& out) {
        Array(list, place);
        std::map<std::string, std::size_t> names;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Item(place, i);
            const json& item = jsonfields::Object(list[i], at);
            WarnUnknownKeys("[World]", item, at,
                            {"name", "picture", "widthM", "position", "rotation", "eulerAngles", "facing"});
            WorldPicture picture = PlacedPicture(item, at, named);
            if (named) {
                // Maps each name to the index that used it first, and emplace leaves an existing
                // entry alone. If items 0 and 3 are both "mona", the error is placed at item 3 and
                // points back to item 0. The name is taken before the file is loaded, so repeating
                // the name of a picture that was left out is still an error.
                auto [it, fresh] = names.emplace(picture.name, i);
                if (!fresh)
                    Fail(Member(at, "name"),
                         fmt::format("\"{}\" is the name of {} already", picture.name, Item(place, it->second)));
            }
            if (LoadPictureOf(picture, at)) out.push_back(std::move(picture));
        }
    }

    // A poster is a picture or a printed code.
    void ParsePosters(const json& list, const std::string& place) {
        Array(list, place);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Item(place, i);
            const json& item = jsonfields::Object(list[i], at);
            WarnUnknownKeys("[World]", item, at,
                            {"name", "picture", "code", "widthM", "position", "rotation", "eulerAngles", "facing"});
            const json* code = Find(item, "code");
            if (code && Find(item, "picture")) Fail(at, "give picture or code, not both");
            if (!code && !Find(item, "picture")) Fail(at, "needs a picture or a code");
            // With a code the picture key is not read and `file` stays empty. This call also
            // checks that widthM is positive, which ParseCode below relies on when it divides by
            // it.
            WorldPicture poster = PlacedPicture(item, at, false, code != nullptr);
            if (code) {
                // The width is read again as a double, so the margin arithmetic does not work from
                // the rounded float in the poster. A code that cannot be encoded fails the whole
                // world, unlike a picture file that cannot be read.
                ParseCode(*code, Member(at, "code"), Number(Need(item, "widthM", at), Member(at, "widthM")), poster);
                world.posters.push_back(std::move(poster));
            } else if (LoadPictureOf(poster, at)) {
                world.posters.push_back(std::move(poster));
            }
        }
    }

    // name, widthM, position and orientation; the picture's file is read later.
    WorldPicture PlacedPicture(const json& item, const std::string& at, bool named, bool code = false) {
        WorldPicture picture;
        // A required name goes through Need even when absent, so its absence is reported; an
        // optional one is read only when present.
        if (named || Find(item, "name")) picture.name = jsonfields::Text(Need(item, "name", at), Member(at, "name"));
        if (!code) picture.file = jsonfields::Text(Need(item, "picture", at), Member(at, "picture"));
        picture.widthM = static_cast<float>(Positive(Need(item, "widthM", at), Member(at, "widthM")));
        picture.pose.position = Vec3(Need(item, "position", at), Member(at, "position"));
        picture.pose.rotation = OrientationOf(item, at, true);
        return picture;
    }

    // Turns a failed read into a warning. On false the picture holds a null image and the caller
    // must drop it.
    bool LoadPictureOf(WorldPicture& picture, const std::string& at) {
        std::string error;
        picture.picture = LoadPicture(picture.file, error);
        if (!picture.picture) {
            Log::Warning("[World] {}.picture: {}; the picture is left out", at, error);
            return false;
        }
        return true;
    }

    // The printed code of a poster whose widthM is the code's module grid.
    void ParseCode(const json& value, const std::string& place, double widthM, WorldPicture& poster) {
        // Expects `poster` placed already, with its widthM being the grid's width. On return that
        // width has moved to codeWidthM, and widthM is the wider sheet with quiet zone and margin.
        jsonfields::Object(value, place);
        WarnUnknownKeys("[World]", value, place, {"text", "level", "version", "ink", "paper", "marginM"});
        const std::string textPlace = Member(place, "text");
        const json& textValue = Need(value, "text", place);
        if (!textValue.is_string()) Fail(textPlace, "must be a text");
        const std::string text = textValue.get<std::string>();
        char level = 'M';
        if (const json* l = Find(value, "level")) {
            const std::string name = jsonfields::Text(*l, Member(place, "level"));
            // The length is tested first so that name[0] exists. Level M applies when the key is
            // absent.
            if (name.size() != 1 || std::string_view("LMQH").find(name[0]) == std::string_view::npos)
                Fail(Member(place, "level"), "must be \"L\", \"M\", \"Q\" or \"H\"");
            level = name[0];
        }
        // QR versions run from 1 to 40; 0 is accepted besides them and is what Encode receives
        // when the key is absent.
        int version = 0;
        if (const json* v = Find(value, "version")) version = static_cast<int>(IntegerIn(*v, Member(place, "version"), 0, 40));
        if (const json* ink = Find(value, "ink")) poster.sheet.ink = Colour(*ink, Member(place, "ink"));
        if (const json* paper = Find(value, "paper")) poster.sheet.paper = Colour(*paper, Member(place, "paper"));
        double marginM = 0;
        if (const json* m = Find(value, "marginM"))
            marginM = NumberIn(*m, Member(place, "marginM"), 0, 2 * widthM);
        std::string error;
        auto code = PrintedCode::Encode(text, level, version, error);
        if (!code) {
            Fail(textPlace, poster.name.empty() ? error : fmt::format("(poster \"{}\") {}", poster.name, error));
        }
        const int d = code->Dimension();
        // Converts the margin from metres to modules. A margin of 0.05 on a grid 0.25 wide with 25
        // modules is 0.05 / 0.25 * 25 = 5 modules.
        poster.sheet.marginModules = marginM / widthM * d;
        // Quiet zone and margin lie on both sides of the grid, hence twice each. With 25 modules,
        // a quiet zone of 4 and a margin of 5, the sheet is 25 + 8 + 10 = 43 modules.
        const double sheetModules = d + 2.0 * poster.sheet.quietZone + 2 * poster.sheet.marginModules;
        // Truncation keeps the sheet within the pixel limit. For 43 modules 2048 / 43 gives 47,
        // clamped to 12; for 893 modules it gives 2.
        poster.sheet.pixelsPerModule =
            std::clamp(static_cast<int>(VisitWorld::kMaxSheetPixels / sheetModules), 1, 12);
        // The margin and the pixels per module must be set in the sheet by now, as both this size
        // and the rendering below use them.
        const int side = code->SheetPixels(poster.sheet);
        // Saved before widthM is overwritten. With a grid 0.25 wide, 25 modules at 12 pixels (300)
        // and a sheet side of 516 pixels, widthM becomes 0.25 * 516 / 300 = 0.43.
        poster.codeWidthM = poster.widthM;
        // The sheet's width follows from its pixels, so that the grid spans exactly codeWidthM.
        poster.widthM = static_cast<float>(poster.codeWidthM * side / (double(d) * poster.sheet.pixelsPerModule));
        poster.picture = std::make_shared<const FramePicture>(FramePicture::From(code->Render(poster.sheet)));
        // Moved from last, after its dimension, size and rendering have been taken.
        poster.code = std::make_shared<const PrintedCode>(std::move(*code));
    }

    // Returns the decoded picture, or null with `error` set. Only successes are cached, so a bad
    // file named twice is tried and warned about twice. The key is the path as written: "a.png"
    // and "./a.png" are decoded separately.
    std::shared_ptr<const FramePicture> LoadPicture(const std::filesystem::path& relative, std::string& error) {
        const std::filesystem::path path = base / relative;
        auto cached = pictures.find(path);
        if (cached != pictures.end()) return cached->second;
        DecodedImage decoded = ImageCodec::DecodeFile(path, PixelFormat::Rgb24, VisitWorld::PictureLimits());
        if (!decoded.image) {
            error = fmt::format("cannot read {}: {}", path.string(), decoded.error);
            return nullptr;
        }
        // Pictures naming the same file share this one immutable image.
        auto picture = std::make_shared<const FramePicture>(FramePicture::From(*decoded.image));
        pictures.emplace(path, picture);
        return picture;
    }

    void ParsePlanes(const json& list, const std::string& place) {
        Array(list, place);
        std::set<std::string> ids;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = Item(place, i);
            const json& item = jsonfields::Object(list[i], at);
            WarnUnknownKeys("[World]", item, at, {"id", "position", "rotation", "eulerAngles", "extents"});
            PlaneDescription plane;
            plane.id = jsonfields::Text(Need(item, "id", at), Member(at, "id"));
            // An insert that adds nothing means the id was used by an earlier plane of this list.
            if (!ids.insert(plane.id).second)
                Fail(Member(at, "id"), fmt::format("\"{}\" is the id of another plane", plane.id));
            plane.pose.position = Vec3(Need(item, "position", at), Member(at, "position"));
            // Planes accept rotation or eulerAngles but not facing.
            plane.pose.rotation = OrientationOf(item, at, false);
            const std::string extentsPlace = Member(at, "extents");
            const json& extents = Need(item, "extents", at);
            if (!extents.is_array() || extents.size() != 2) Fail(extentsPlace, "must be [x, z] in metres");
            plane.extents = {static_cast<float>(Positive(extents[0], Item(extentsPlace, 0))),
                             static_cast<float>(Positive(extents[1], Item(extentsPlace, 1)))};
            world.planes.push_back(plane);
        }
    }

    void ParseBackground(const json& value, const std::string& place) {
        jsonfields::Object(value, place);
        WarnUnknownKeys("[World]", value, place, {"wall", "floor", "clutter", "textureSize"});
        if (const json* wall = Find(value, "wall")) world.background.wall = Colour(*wall, Member(place, "wall"));
        if (const json* floor = Find(value, "floor")) world.background.floor = Colour(*floor, Member(place, "floor"));
        if (const json* c = Find(value, "clutter"))
            world.background.clutter = static_cast<float>(NumberIn(*c, Member(place, "clutter"), 0, 1));
        if (const json* s = Find(value, "textureSize")) {
            world.background.textureSize = static_cast<int>(IntegerIn(*s, Member(place, "textureSize"), 16, 2048));
        }
    }

    void ParseLight(const json& value, const std::string& place) {
        jsonfields::Object(value, place);
        WarnUnknownKeys("[World]", value, place, {"ambient", "gain", "gradient"});
        if (const json* a = Find(value, "ambient"))
            world.light.ambient = static_cast<float>(NumberIn(*a, Member(place, "ambient"), -255, 255));
        if (const json* g = Find(value, "gain"))
            world.light.gain = static_cast<float>(NumberIn(*g, Member(place, "gain"), 0, 8));
        if (const json* gradient = Find(value, "gradient")) {
            // Both entries are limited to -2..2, and the error names the entry at fault, so a bad
            // second value is reported at index 1.
            auto n = Numbers(*gradient, Member(place, "gradient"), 2);
            for (std::size_t i = 0; i < 2; ++i) {
                if (std::abs(n[i]) > 2) Fail(Item(Member(place, "gradient"), i), "must be a number from -2 to 2");
            }
            world.light.gradient = {static_cast<float>(n[0]), static_cast<float>(n[1])};
        }
    }

    void ParseLens(const json& value, const std::string& place) {
        jsonfields::Object(value, place);
        WarnUnknownKeys("[World]", value, place, {"blur", "noise", "jpegQuality"});
        if (const json* b = Find(value, "blur"))
            world.lens.blur = static_cast<float>(NumberIn(*b, Member(place, "blur"), 0, 20));
        if (const json* n = Find(value, "noise"))
            world.lens.noise = static_cast<float>(NumberIn(*n, Member(place, "noise"), 0, 255));
        if (const json* q = Find(value, "jpegQuality")) {
            world.lens.jpegQuality = static_cast<int>(IntegerIn(*q, Member(place, "jpegQuality"), 0, 100));
        }
    }

    void ParseDepth(const json& value, const std::string& place) {
        jsonfields::Object(value, place);
        WarnUnknownKeys("[World]", value, place, {"support", "answerAfter", "resolution"});
        // "never" sets only the flag and leaves depth.support at its default, so the flag and not
        // the support value tells this case apart.
        if (const json* s = Find(value, "support")) {
            const std::string support = jsonfields::Text(*s, Member(place, "support"));
            if (support == "supported") world.depth.support = DepthSupport::Supported;
            else if (support == "unsupported") world.depth.support = DepthSupport::Unsupported;
            else if (support == "never") world.depth.never = true;
            else Fail(Member(place, "support"), "must be \"supported\", \"unsupported\" or \"never\"");
        }
        if (const json* a = Find(value, "answerAfter"))
            world.depth.answerAfter = NumberIn(*a, Member(place, "answerAfter"), 0, 1e6);
        if (const json* r = Find(value, "resolution")) {
            const auto size = Resolution(*r, Member(place, "resolution"), 8, 1024);
            world.depth.width = size[0];
            world.depth.height = size[1];
        }
    }

    // A target that the camera never sees face on along its path (at the keyframes and between
    // them) cannot be found; say so, it is most likely placed wrong.
    void WarnTargetsOutOfView(const std::string& place) {
        // Takes every keyframe plus seven poses inside each gap: 3 keyframes give 3 + 2 * 7 = 17
        // samples. A glimpse that falls between two samples is missed, which costs no more than a
        // needless warning.
        std::vector<Pose> samples;
        for (std::size_t i = 0; i < world.path.size(); ++i) {
            samples.push_back(world.path[i].pose);
            // The last keyframe has no successor to interpolate toward.
            if (i + 1 == world.path.size()) break;
            // The product with k is a double before the division by 8, so nothing is truncated.
            // Keyframes at 0 and 4 give 0.5, 1.0 and so on up to 3.5.
            for (int k = 1; k < 8; ++k) {
                samples.push_back(
                    world.CameraPoseAt(world.path[i].time + (world.path[i + 1].time - world.path[i].time) * k / 8));
            }
        }
        const CameraIntrinsics& k = world.intrinsics;
        for (std::size_t i = 0; i < world.targets.size(); ++i) {
            const WorldPicture& target = world.targets[i];
            bool seen = std::any_of(samples.begin(), samples.end(), [&](const Pose& camera) {
                // Positive only when the camera is on the side the picture faces; seen from behind
                // or exactly edge on, it does not count.
                if (Vector3::Dot(camera.position - target.pose.position, target.pose.Up()) <= 0) return false;
                Vector2 pixel;
                // Only the centre is projected. A picture with just a corner in the image counts
                // as unseen, and other pictures or planes in the way are not considered.
                if (!k.Project(camera.InverseTransformPoint(target.pose.position), pixel)) return false;
                return pixel.x >= 0 && pixel.y >= 0 && pixel.x < k.width && pixel.y < k.height;
            });
            // A warning only: the target stays in the world.
            if (!seen) {
                Log::Warning("[World] {} (\"{}\"): never in view of the camera along its path", Item(place, i),
                             target.name);
            }
        }
    }

    std::filesystem::path base;
    // The caller's world, filled in place.
    VisitWorld& world;
    // Decoded pictures by full path, for reuse during this parse.
    std::map<std::filesystem::path, std::shared_ptr<const FramePicture>> pictures;
};

}  // namespace

// Follows from the width and the pixel aspect: 0.4 wide at 800 x 600 pixels is 0.4 * 600 / 800 =
// 0.3 high. Without a picture it is 0, which also avoids dividing by zero.
float WorldPicture::HeightM() const {
    return PixelWidth() > 0 ? widthM * static_cast<float>(PixelHeight()) / static_cast<float>(PixelWidth()) : 0.0f;
}

// The picture lies in its local x-z plane, with z up the page. At 0.4 by 0.3 the top-left corner
// is (-0.2, 0, 0.15) before the pose is applied.
std::array<Vector3, 4> WorldPicture::Corners() const {
    const float hw = 0.5f * widthM, hh = 0.5f * HeightM();
    return {pose.TransformPoint({-hw, 0, hh}), pose.TransformPoint({hw, 0, hh}), pose.TransformPoint({hw, 0, -hh}),
            pose.TransformPoint({-hw, 0, -hh})};
}

// A code's grid is square, so one half width serves both axes. It shares the sheet's centre, as
// quiet zone and margin are equal on all sides.
std::array<Vector3, 4> WorldPicture::CodeCorners() const {
    if (!code) return Corners();
    const float h = 0.5f * codeWidthM;
    return {pose.TransformPoint({-h, 0, h}), pose.TransformPoint({h, 0, h}), pose.TransformPoint({h, 0, -h}),
            pose.TransformPoint({-h, 0, -h})};
}

Pose VisitWorld::CameraPoseAt(double time) const {
    // A world built by hand rather than parsed may have no path.
    if (path.empty()) return Pose::Identity();
    // Written as a negation so that a NaN time also ends here, at the first pose, and does not
    // reach the search.
    if (!(time > path.front().time)) return path.front().pose;
    if (time >= path.back().time) return path.back().pose;
    // Finds the first keyframe later than `time`. The two returns above leave a time strictly
    // inside the path, so this is neither the first keyframe nor the end, and the one before it
    // exists. With keyframes at 0, 2 and 6, time 3 picks 2 and 6.
    auto next = std::upper_bound(path.begin(), path.end(), time,
                                 [](double t, const CameraKeyframe& key) { return t < key.time; });
    const CameraKeyframe& b = *next;
    const CameraKeyframe& a = *(next - 1);
    // Runs from 0 up to 1; time 3 between 2 and 6 gives 0.25. The subtraction is done in double,
    // so late times keep their precision. The gap is not zero as long as times strictly increase,
    // which the parser enforces.
    const float s = static_cast<float>((time - a.time) / (b.time - a.time));
    return {Vector3::Lerp(a.pose.position, b.pose.position, s), Quaternion::Lerp(a.pose.rotation, b.pose.rotation, s)};
}

std::optional<VisitWorld> VisitWorld::FromJson(const nlohmann::json& value, const std::filesystem::path& baseFolder,
                                               std::string& error, std::string_view place) {
    // Built locally and returned only when the parse finishes, so the caller gets a whole world or
    // none. `error` is written on failure only.
    VisitWorld world;
    try {
        WorldParser(baseFolder, world).Parse(value, std::string(place));
    } catch (const JsonFieldError& e) {
        error = e.what();
        return std::nullopt;
    } catch (const nlohmann::json::exception& e) {
        // Errors raised by the JSON library itself do not carry the field's place, so only the
        // root place is put in front. Exceptions of other kinds pass through to the caller.
        error = fmt::format("{}: {}", place, e.what());
        return std::nullopt;
    }
    return world;
}

std::optional<VisitWorld> VisitWorld::LoadFile(const std::filesystem::path& file, std::string& error) {
    std::string text, readError;
    // 4u << 20 is 4194304 bytes; the same limit is given to the JSON reader below, so the two
    // should change together.
    if (!LimitedFile::Read(file, 4u << 20, text, readError)) {
        error = fmt::format("cannot read {}: {}", file.string(), readError);
        return std::nullopt;
    }
    JsonError jsonError;
    auto value = JsonReader::Parse(text, {.maxBytes = 4u << 20, .maxDepth = 32}, jsonError);
    if (!value) {
        error = fmt::format("{}: {}", file.string(), jsonError.Text());
        return std::nullopt;
    }
    // For "demo/visits/world.json" pictures are looked up under "demo/visits"; a bare "world.json"
    // has an empty parent, so they resolve against the working directory. Errors from here start
    // with the place in the JSON, without the file's name.
    return FromJson(*value, file.parent_path(), error);
}

// Built once on first use, and the reference stays valid until the program ends. The pixel limit
// equals 4096 x 4096, so it must be raised along with the sides to allow larger pictures.
const ImageLimits& VisitWorld::PictureLimits() {
    static const ImageLimits limits{
        .maxWidth = 4096, .maxHeight = 4096, .maxPixels = 4096LL * 4096, .maxFileBytes = 32LL << 20};
    return limits;
}

}  // namespace eng
