/*
 * Loads the JSON description of a virtual visit and checks the parsed world, the error texts and
 * the warnings. The fixture holds a complete valid document and the picture it names; a test
 * alters a place or two in it and loads the result. A problem that stops the load gives no world
 * and an error that starts with the path of the bad value, while lesser ones are logged as
 * warnings and the rest still loads. Tests that look at warnings therefore install the log capture
 * before they load.
 */
#include "engine/xr/VisitWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/LogCapture.h"
#include "engine/image/ImageCodec.h"
#include "host/common/ScratchDir.h"

namespace {

using nlohmann::json;

// A world that loads: one target in front of the camera, with its picture in a scratch folder.
class VisitWorldTest : public testing::Test {
protected:
    void SetUp() override {
        // Twice as wide as high, so a picture 0.4 m wide is expected to be 0.2 m high.
        eng::Image picture(40, 20, eng::PixelFormat::Rgb24);
        // Gives the picture varied bytes; the cast wraps them at 256, so byte 37 is 259 - 256 = 3.
        for (std::size_t i = 0; i < picture.Pixels().size(); ++i) picture.Pixels()[i] = static_cast<uint8_t>(i * 7);
        const auto png = eng::ImageCodec::EncodePng(picture);
        // Has to be on disk before a test loads the world, which reads it by its relative name.
        // The temporary stream is closed at the end of the statement.
        std::ofstream(scratch / "gate.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), png.size());
        // The target, the distractor and the first poster face the same way, each written
        // differently: as a facing direction, as Euler angles (270 is the same turn as -90) and as
        // a quaternion in the order x, y, z, w. The second poster has a code in place of a picture
        // file.
        valid = json::parse(R"({
          "camera": {"resolution": [320, 240], "fovY": 60, "fps": 25,
                     "path": [{"t": 0, "position": [0, 1.5, 0], "lookAt": [0, 1.5, 2]},
                              {"t": 2, "position": [0.5, 1.5, 0], "rotation": [0, 0, 0, 1]}]},
          "targets": [{"name": "gate", "picture": "gate.png", "widthM": 0.4, "position": [0, 1.5, 2], "facing": [0, 0, -1]}],
          "distractors": [{"picture": "gate.png", "widthM": 0.3, "position": [1, 1.5, 2], "eulerAngles": [270, 0, 0]}],
          "posters": [{"picture": "gate.png", "widthM": 0.3, "position": [-1, 1.5, 2], "rotation": [-0.7071068, 0, 0, 0.7071068]},
                      {"name": "A12", "code": {"text": "https://museum.example/qr/A12", "level": "Q", "ink": [10, 20, 90],
                                               "paper": [250, 240, 230], "marginM": 0.02},
                       "widthM": 0.1, "position": [0.5, 1.4, 2], "facing": [0, 0, -1]}],
          "planes": [{"id": "floor", "position": [0, 0, 0], "extents": [6, 4]}],
          "background": {"wall": [10, 20, 30], "clutter": 0.25},
          "light": {"ambient": 3, "gain": 0.9, "gradient": [0.1, -0.2]},
          "lens": {"blur": 0.5, "noise": 2, "jpegQuality": 70},
          "seed": 99,
          "depth": {"support": "unsupported", "answerAfter": 1.5}
        })");
    }

    // The scratch folder is the base for relative picture names.
    std::optional<eng::VisitWorld> Load(const json& world, std::string& error) {
        return eng::VisitWorld::FromJson(world, scratch.path(), error);
    }

    hostcommon::ScratchDir scratch{"visit-world-test"};
    // Filled again by SetUp for each test, so a test may change it in place.
    json valid;
};

TEST_F(VisitWorldTest, AValidWorldLoadsEveryPart) {
    auto capture = eng::LogCapture::Install();
    std::string error;
    auto world = Load(valid, error);
    ASSERT_TRUE(world) << error;
    // Not a single log line is allowed for a valid world. The text after << is evaluated only when
    // the check fails, so front() is then called on a list that has a line.
    EXPECT_TRUE(capture->Lines().empty()) << capture->Texts().front();

    EXPECT_EQ(world->intrinsics.width, 320);
    EXPECT_NEAR(world->intrinsics.VerticalFovDegrees(), 60, 1e-3);
    EXPECT_EQ(world->fps, 25);
    // The document names no duration, and the world then has no end.
    EXPECT_TRUE(std::isinf(world->duration));
    ASSERT_EQ(world->path.size(), 2u);
    // From (0, 1.5, 0) to (0, 1.5, 2) is straight along +z.
    EXPECT_TRUE(world->path[0].pose.Forward() == eng::Vector3::Forward) << "lookAt straight ahead";

    ASSERT_EQ(world->targets.size(), 1u);
    const eng::WorldPicture& gate = world->targets[0];
    EXPECT_EQ(gate.name, "gate");
    EXPECT_FLOAT_EQ(gate.HeightM(), 0.2f);
    // Facing the camera with its top edge up: the trackable's +y toward -z, +z up, +x right.
    EXPECT_TRUE(gate.pose.Up() == eng::Vector3::Back);
    EXPECT_TRUE(gate.pose.Forward() == eng::Vector3::Up);
    EXPECT_TRUE(gate.pose.Right() == eng::Vector3::Right);
    // The centre is (0, 1.5, 2) and the half sizes are 0.2 and 0.1, which puts the top left at x =
    // -0.2 and y = 1.6.
    EXPECT_TRUE(gate.Corners()[0] == eng::Vector3(-0.2f, 1.6f, 2)) << "top-left";
    ASSERT_EQ(world->distractors.size(), 1u);
    ASSERT_EQ(world->posters.size(), 2u);
    EXPECT_LT(eng::Quaternion::Angle(world->distractors[0].pose.rotation, gate.pose.rotation), 0.05f);
    EXPECT_LT(eng::Quaternion::Angle(world->posters[0].pose.rotation, gate.pose.rotation), 0.05f);
    // Compares the pointers and not the pixels: both entries must share one decoded image.
    EXPECT_EQ(world->distractors[0].picture, gate.picture) << "one file is decoded once";
    EXPECT_FALSE(world->posters[0].code);

    // The printed code: its grid is widthM wide, the quiet zone and the margin come on top.
    const eng::WorldPicture& code = world->posters[1];
    ASSERT_TRUE(code.code);
    EXPECT_EQ(code.name, "A12");
    EXPECT_EQ(code.code->Text(), "https://museum.example/qr/A12");
    EXPECT_EQ(code.code->Level(), 'Q');
    // The modules along one side of the grid. A QR code has 21 at version 1 and 4 more per
    // version, so 29 at version 3.
    const int d = code.code->Dimension();
    EXPECT_EQ(d, 17 + 4 * code.code->Version());
    EXPECT_FLOAT_EQ(code.codeWidthM, 0.1f);
    // The width given for a code is that of its grid without the border. With 29 modules over 0.1
    // m, one is about 3.4 mm.
    const float module = 0.1f / d;
    // The margin is rounded to whole sheet pixels: within a pixel of a module's share.
    EXPECT_NEAR(code.widthM, 0.1f + 8 * module + 2 * 0.02f, 2 * module / code.sheet.pixelsPerModule);
    // The sheet is square, with the same border on each side.
    EXPECT_FLOAT_EQ(code.HeightM(), code.widthM);
    EXPECT_EQ(code.picture->Width(), code.code->SheetPixels(code.sheet));
    EXPECT_LE(code.picture->Width(), eng::VisitWorld::kMaxSheetPixels);
    EXPECT_TRUE(code.sheet.ink == eng::Color32(10, 20, 90, 255));
    // These are the corners of the grid, not of the sheet: the centre (0.5, 1.4, 2) plus and minus
    // half of 0.1.
    const auto corners = code.CodeCorners();
    EXPECT_LT(eng::Vector3::Distance(corners[0], {0.45f, 1.45f, 2}), 1e-5f) << "printed top left";
    EXPECT_LT(eng::Vector3::Distance(corners[2], {0.55f, 1.35f, 2}), 1e-5f) << "printed bottom right";
    // The sheet's pixels: the top-left finder's corner module in ink, the quiet zone in paper.
    const eng::Image& sheet = code.picture->levels[0];
    // The origin is where the grid starts within the sheet, the same in x and y because the border
    // is even. Adding half a module lands in the middle of the first module; subtracting it lands
    // in the quiet zone just outside.
    const int p = code.sheet.pixelsPerModule, origin = (sheet.Width() - d * p) / 2;
    // Offset 2 is the blue byte, which is 90 in the ink and 230 in the paper.
    EXPECT_EQ(sheet.Row(origin + p / 2)[3 * (origin + p / 2) + 2], 90);
    EXPECT_EQ(sheet.Row(origin - p / 2)[3 * (origin + p / 2) + 2], 230);

    ASSERT_EQ(world->planes.size(), 1u);
    EXPECT_EQ(world->planes[0].extents, eng::Vector2(6, 4));
    EXPECT_EQ(world->background.wall, eng::Color32(10, 20, 30, 255));
    EXPECT_FLOAT_EQ(world->light.gradient.y, -0.2f);
    EXPECT_EQ(world->lens.jpegQuality, 70);
    EXPECT_EQ(world->seed, 99u);
    EXPECT_EQ(world->depth.support, eng::DepthSupport::Unsupported);
    EXPECT_EQ(world->depth.answerAfter, 1.5);
}

TEST_F(VisitWorldTest, TheCameraPoseInterpolatesAndHoldsAtTheEnds) {
    // The first keyframe is at 1 s, not 0, so that a time before the path can be asked for too.
    valid["camera"]["path"] = json::parse(R"([
      {"t": 1, "position": [0, 0, 0], "rotation": [0, 0, 0, 1]},
      {"t": 3, "position": [2, 0, 0], "rotation": [0, 0.7071068, 0, 0.7071068]},
      {"t": 4, "position": [2, 0, 2], "rotation": [0, -0.7071068, 0, -0.7071068]}])");
    std::string error;
    auto world = Load(valid, error);
    ASSERT_TRUE(world) << error;
    struct Case {
        double t;
        eng::Vector3 position;
        float yaw;
    };
    // Time 0 lies before the path and holds its first pose; 2 is halfway from 1 to 3, so x is 1
    // and the yaw 45; 3.5 is halfway along the last stretch, so z is 1; 10 holds the last pose.
    for (const Case& c : {Case{0, {0, 0, 0}, 0}, Case{2, {1, 0, 0}, 45}, Case{3, {2, 0, 0}, 90},
                          Case{3.5, {2, 0, 1}, 90}, Case{10, {2, 0, 2}, 90}}) {
        const eng::Pose pose = world->CameraPoseAt(c.t);
        EXPECT_TRUE(pose.position == c.position) << "t = " << c.t;
        // The last keyframe is the same rotation with the opposite sign: no turn the long way.
        EXPECT_LT(eng::Quaternion::Angle(pose.rotation, eng::Quaternion::Euler(0, c.yaw, 0)), 0.05f) << "t = " << c.t;
    }
}

// One change to the valid document: the JSON pointer of a place, the value to put there, and the
// whole error expected.
struct ErrorCase {
    const char* pointer;
    json value;
    const char* error;
    // Names a failing case by its pointer.
    friend void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.pointer; }
};

class VisitWorldErrorTest : public VisitWorldTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(VisitWorldErrorTest, NamesThePlaceOfTheProblem) {
    const ErrorCase& c = GetParam();
    json world = valid;
    // A discarded value stands for taking the key out, by erasing the last part of the pointer
    // from its parent. Otherwise the value is assigned, which also creates what is not there yet,
    // such as /camera/far or a second target at /targets/1.
    if (c.value.is_discarded())
        world.at(json::json_pointer(c.pointer).parent_pointer()).erase(json::json_pointer(c.pointer).back());
    else world[json::json_pointer(c.pointer)] = c.value;
    std::string error;
    EXPECT_FALSE(Load(world, error));
    EXPECT_EQ(error, c.error);
}

// A kind of value that no JSON text yields, so it cannot be confused with a real one such as null.
const json kRemove = json::value_t::discarded;
// JSON text has no way to write NaN, so these cases place it in the document directly.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each entry breaks one rule and leaves the rest valid, so the expected text is the first and only
// problem. Some work by adding: a rotation beside the target's facing, or a picture beside the
// poster's code. Limits are tried at or just past their edge: a keyframe at the time of the one
// before, a width of 0, a quality of 101, a text of 1025 bytes. The sample text has 29 bytes, too
// many for version 1 at level Q.
INSTANTIATE_TEST_SUITE_P(
    Problems, VisitWorldErrorTest,
    testing::Values(
        ErrorCase{"/camera", kRemove, "world.camera: is missing"},
        ErrorCase{"/camera/resolution", json::array({640}), "world.camera.resolution: must be [width, height]"},
        ErrorCase{"/camera/resolution/1", 0, "world.camera.resolution[1]: must be a whole number from 16 to 4096"},
        ErrorCase{"/camera/fovY", "wide", "world.camera.fovY: must be a number"},
        ErrorCase{"/camera/fovY", 180, "world.camera.fovY: must be a number from 1 to 170"},
        ErrorCase{"/camera/far", 0.01, "world.camera.far: must be beyond near"},
        ErrorCase{"/camera/path", json::array(), "world.camera.path: must hold at least one keyframe"},
        ErrorCase{"/camera/path/1/t", 0, "world.camera.path[1].t: must be later than the keyframe before"},
        ErrorCase{"/camera/path/1/rotation", json::array({0, 0, 0, 1.5}),
                  "world.camera.path[1].rotation: must be a unit quaternion [x, y, z, w] (its length is 1.5)"},
        ErrorCase{"/camera/path/0/lookAt", json::array({0, 1.5, 0}),
                  "world.camera.path[0].lookAt: must differ from the position"},
        ErrorCase{"/camera/path/0/position/2", kNaN, "world.camera.path[0].position[2]: must be a finite number"},
        ErrorCase{"/targets/0/widthM", 0, "world.targets[0].widthM: must be a positive number"},
        ErrorCase{"/targets/0/widthM", kNaN, "world.targets[0].widthM: must be a positive number"},
        ErrorCase{"/targets/0/name", kRemove, "world.targets[0].name: is missing"},
        ErrorCase{"/targets/1",
                  json::parse(R"({"name": "gate", "picture": "gate.png", "widthM": 1, "position": [0, 0, 0]})"),
                  "world.targets[1].name: \"gate\" is the name of world.targets[0] already"},
        ErrorCase{"/targets/0/rotation", json::array({0, 0, 0, 1}),
                  "world.targets[0]: give one of rotation, eulerAngles and facing"},
        ErrorCase{"/targets/0/facing", json::array({0, 0, 0}),
                  "world.targets[0].facing: must be a direction, not zero"},
        ErrorCase{"/distractors/0/position", "here", "world.distractors[0].position: must be an array of 3 numbers"},
        ErrorCase{"/posters/0/rotation", json::array({0, 0, 0, 0}),
                  "world.posters[0].rotation: must be a unit quaternion [x, y, z, w] (its length is 0)"},
        ErrorCase{"/planes/0/extents/0", -1, "world.planes[0].extents[0]: must be a positive number"},
        ErrorCase{"/planes/1", json::parse(R"({"id": "floor", "position": [0, 0, 0], "extents": [1, 1]})"),
                  "world.planes[1].id: \"floor\" is the id of another plane"},
        ErrorCase{"/background/wall", json::array({0, 300, 0}),
                  "world.background.wall[1]: must be a whole number from 0 to 255"},
        ErrorCase{"/light/gradient/0", 3, "world.light.gradient[0]: must be a number from -2 to 2"},
        ErrorCase{"/lens/jpegQuality", 101, "world.lens.jpegQuality: must be a whole number from 0 to 100"},
        ErrorCase{"/seed", 1.5, "world.seed: must be a whole number"},
        ErrorCase{"/depth/support", "maybe",
                  "world.depth.support: must be \"supported\", \"unsupported\" or \"never\""},
        ErrorCase{"/targets", json::object(), "world.targets: must be an array"},
        ErrorCase{"/posters/1/picture", "gate.png", "world.posters[1]: give picture or code, not both"},
        ErrorCase{"/posters/1/code", kRemove, "world.posters[1]: needs a picture or a code"},
        ErrorCase{"/posters/1/code/text", "", "world.posters[1].code.text: (poster \"A12\") must be 1 to 1024 bytes (it is 0)"},
        ErrorCase{"/posters/1/code/text", std::string(1025, 'x'),
                  "world.posters[1].code.text: (poster \"A12\") must be 1 to 1024 bytes (it is 1025)"},
        ErrorCase{"/posters/1/code/text", 12, "world.posters[1].code.text: must be a text"},
        ErrorCase{"/posters/1/code/version", 1,
                  "world.posters[1].code.text: (poster \"A12\") does not fit version 1 at level Q (it needs version 3)"},
        ErrorCase{"/posters/1/code/level", "X", "world.posters[1].code.level: must be \"L\", \"M\", \"Q\" or \"H\""},
        ErrorCase{"/posters/1/code/version", 41, "world.posters[1].code.version: must be a whole number from 0 to 40"},
        ErrorCase{"/posters/1/code/marginM", 0.5, "world.posters[1].code.marginM: must be a number from 0 to 0.2"},
        ErrorCase{"/posters/1/code/ink", json::array({0, 0}), "world.posters[1].code.ink: must be an array of 3 whole numbers 0..255"},
        ErrorCase{"/posters/1/widthM", -0.1, "world.posters[1].widthM: must be a positive number"}));

TEST_F(VisitWorldTest, CodeTextsAreAnyBytesUpToTheLimit) {
    // 1024 bytes fit every level (version 40 holds 1273 bytes even at H); NUL and control bytes are
    // printed as they are.
    json world = valid;
    world["posters"][1]["code"]["text"] = std::string(1024, '\x7f');
    world["posters"][1]["code"]["level"] = "H";
    std::string error;
    auto big = Load(world, error);
    ASSERT_TRUE(big) << error;
    // Version 30 already has 17 + 4 * 30 = 137 modules a side, so this is also the case that
    // presses on the limit for the sheet's pixels, checked next.
    EXPECT_GE(big->posters[1].code->Version(), 30);
    EXPECT_LE(big->posters[1].picture->Width(), eng::VisitWorld::kMaxSheetPixels);
    // The length is passed because a string made from the literal alone would end at the NUL and
    // hold just "a".
    world["posters"][1]["code"]["text"] = std::string("a\0b\x01", 4);
    auto loaded = Load(world, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->posters[1].code->Text(), std::string("a\0b\x01", 4));
}

TEST_F(VisitWorldTest, AQuaternionCloseToUnitLengthIsNormalised) {
    // A length of 1.004 counts as rounding and is scaled to 1; the table of errors above has 1.5,
    // which is refused.
    valid["camera"]["path"][1]["rotation"] = json::array({0, 0, 0, 1.004});
    std::string error;
    auto world = Load(valid, error);
    ASSERT_TRUE(world) << error;
    EXPECT_FLOAT_EQ(world->path[1].pose.rotation.w, 1);
}

TEST_F(VisitWorldTest, AMissingPictureOrATargetOutOfViewIsAWarningAndTheRestLoads) {
    // Its picture file does not exist, so this target should be dropped while the world still
    // loads.
    valid["targets"].push_back(
        json::parse(R"({"name": "lost", "picture": "nowhere.png", "widthM": 0.4, "position": [0, 1.5, 2]})"));
    // The camera looks along +z from about z = 0, so a target at z = -3 is behind it on the whole
    // path.
    valid["targets"].push_back(json::parse(
        R"({"name": "behind", "picture": "gate.png", "widthM": 0.4, "position": [0, 1.5, -3], "facing": [0, 0, -1]})"));
    // In front of the camera, but facing +z as the camera does, so its back is turned to it.
    valid["targets"].push_back(json::parse(
        R"({"name": "away", "picture": "gate.png", "widthM": 0.4, "position": [0, 1.5, 3], "facing": [0, 0, 1]})"));
    // A misspelt key beside the valid "blur".
    valid["lens"]["blurr"] = 2;
    auto capture = eng::LogCapture::Install();
    std::string error;
    auto world = Load(valid, error);
    ASSERT_TRUE(world) << error;
    ASSERT_EQ(world->targets.size(), 3u);
    // "lost" is gone, so the later targets have each moved up one place.
    EXPECT_EQ(world->targets[1].name, "behind");
    const auto warnings = capture->Texts(eng::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_TRUE(warnings[0].starts_with("[World] world.targets[1].picture: cannot read ")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("; the picture is left out")) << warnings[0];
    EXPECT_EQ(warnings[1], "[World] world.lens.blurr: unknown key, ignored");
    // The index is that of the loaded list: "behind" is entry 2 of the document but 1 after "lost"
    // was left out. The first warning, given while reading, still uses the document's own index.
    EXPECT_EQ(warnings[2], "[World] world.targets[1] (\"behind\"): never in view of the camera along its path");
    EXPECT_EQ(warnings[3], "[World] world.targets[2] (\"away\"): never in view of the camera along its path");
}

TEST_F(VisitWorldTest, AFileIsReadWithLimitsAndItsFolderIsTheBase) {
    std::string error;
    // Written beside gate.png, so the relative picture name resolves only if the file's folder is
    // taken as the base.
    const auto file = scratch.Write("world.json", valid.dump());
    auto world = eng::VisitWorld::LoadFile(file, error);
    ASSERT_TRUE(world) << error;
    EXPECT_EQ(world->targets.size(), 1u);

    EXPECT_FALSE(eng::VisitWorld::LoadFile(scratch.Write("broken.json", "{\"camera\": "), error));
    EXPECT_NE(error.find("broken.json: not valid JSON"), std::string::npos) << error;
    EXPECT_FALSE(eng::VisitWorld::LoadFile(scratch / "absent.json", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    // 40 arrays inside each other, all properly closed: the syntax is valid and only the depth is
    // over the limit of 32.
    EXPECT_FALSE(
        eng::VisitWorld::LoadFile(scratch.Write("deep.json", std::string(40, '[') + std::string(40, ']')), error));
    EXPECT_NE(error.find("nested deeper than 32"), std::string::npos) << error;
}

}  // namespace
