// guide detect, run as a program on pictures and photos drawn into a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "engine/image/ImageCodec.h"
#include "engine/math/Quaternion.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "tests/engine/vision/VisionTestScene.h"
#include "tests/host/guide/GuideRunner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using visiontest::FacingPose;

// Draws pictures and photos, runs guide detect on them and compares the printed JSON with the
// known scene. The fixture makes a scratch folder with three reference pictures for every test,
// and Detect turns a command line into a DetectRun holding the exit status, the parsed lines and
// the raw output. One test renders the poster at a known pose and expects its corners and pose
// back. The other gives bad command lines and expects status 2, a message and no JSON.
struct DetectRun {
    int status = -1;
    std::vector<json> lines;  // one JSON object per image
    std::string output;
};

// Puts the word "detect" before the arguments and runs the program. The raw output is kept beside
// the parsed lines, so that messages can be searched and failures can print it.
DetectRun Detect(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"detect"};
    line.insert(line.end(), args.begin(), args.end());
    const auto run = guide_test::RunGuide(line);
    DetectRun out{run.status, {}, run.output};
    std::istringstream in(run.output);
    for (std::string text; std::getline(in, text);) {
        // The false turns exceptions off: text that is no JSON gives a discarded value, which is
        // no object. Messages mixed into the output are thus passed over and do not end the test.
        json parsed = json::parse(text, nullptr, false);
        if (parsed.is_object()) out.lines.push_back(std::move(parsed));
    }
    return out;
}

// Reads the first three entries as x, y and z. The value must be an array of at least three
// numbers, so callers check that the pose is there first.
eng::Vector3 VectorOf(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

// GoogleTest makes a new fixture object for each test, so each one gets its own folder and its own
// freshly written pictures.
class GuideDetectTest : public ::testing::Test {
protected:
    // The test's own frames are drawn with OpenCV: on one thread, as the programs use it.
    static void SetUpTestSuite() { eng::PlanarTargetDetector::SetOpenCvThreads(1); }

    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders, which matters because TearDown deletes the whole folder.
        dir = fs::temp_directory_path() / ("guide-detect-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        poster = Write("poster.png", eng::ImageCodec::EncodePng(*posterPicture));
        // A second picture that is not in any rendered frame: as a target it must not be reported,
        // and it also serves as the second file for a name given twice.
        other = Write("other.png", eng::ImageCodec::EncodePng(*visiontest::MakePicture(32)));
        // A picture with too little detail to track, for the case that expects "too plain".
        plain = Write("plain.png", eng::ImageCodec::EncodePng(*visiontest::PlainPicture(300, 200)));
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so it is closed at the end of the statement. The bytes are
    // therefore in the file before its path is returned and given to another process.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return (dir / name).string();
    }

    fs::path dir;
    // Set when the fixture is constructed, before SetUp encodes it. The picture stays in memory
    // because the test renders its photo from the same image that the program reads as its target.
    std::shared_ptr<eng::Image> posterPicture = visiontest::MakePicture(31);
    std::string poster, other, plain;
};

TEST_F(GuideDetectTest, PhotosGiveOneLineEachWithCornersAndPoses) {
    const visiontest::FrameSettings settings{.backgroundSeed = 8};
    // The 0.5 here matches the ":0.5" given with --target below. The distance found depends on
    // that width, so the two have to change together.
    const visiontest::Placement shown{posterPicture, 0.5f, FacingPose(1.0f, {25, 0, -15}, {0.05f, 0.03f, 0})};
    const auto frame = visiontest::RenderFrame(settings, {shown});
    const auto png = Write("view.png", eng::ImageCodec::EncodePng(*frame));
    // The same frame in a second format: both files are held to the same corners and pose.
    const auto jpeg = Write("view.jpg", eng::ImageCodec::EncodeJpeg(*frame, 92));
    const auto empty = Write("empty.png", eng::ImageCodec::EncodePng(*visiontest::RenderFrame(settings, {})));
    // Begins like a PNG file but breaks off, so it can be opened and yet not decoded.
    const auto broken = Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});

    // The lines come in the order of the images: 0 is the PNG, 1 the broken file, 2 the JPEG and 3
    // the empty scene. The checks below rely on these positions.
    const auto run = Detect({"--target", "poster=" + poster + ":0.5", "--target", "other=" + other, "--fov", "60", png,
                             broken, jpeg, empty});
    // One unreadable image makes the status 1 but does not stop the run, as the images after it
    // still get their lines.
    EXPECT_EQ(run.status, 1) << "a file could not be read";
    ASSERT_EQ(run.lines.size(), 4u) << run.output;
    EXPECT_EQ(run.lines[1]["image"], broken);
    EXPECT_TRUE(run.lines[1].contains("error"));
    // A photo without a target still has a "targets" entry, an empty array, and no error.
    EXPECT_EQ(run.lines[3]["targets"], json::array()) << run.lines[3].dump();
    const auto corners = visiontest::ExpectedCorners(settings, shown);
    for (const auto& line : {run.lines[0], run.lines[2]}) {
        ASSERT_EQ(line["targets"].size(), 1u) << line.dump();
        const auto& t = line["targets"][0];
        EXPECT_EQ(t["name"], "poster");
        EXPECT_GE(line["ms"].get<double>(), 0);
        EXPECT_GE(t["inliers"].get<int>(), 15);
        for (std::size_t i = 0; i < 4; ++i) {
            // Corners are compared index by index, so their order counts as well as their place.
            // Each coordinate may be off by 2 pixels.
            EXPECT_NEAR(t["corners"][i][0].get<double>(), corners[i].x, 2.0) << line.dump();
            EXPECT_NEAR(t["corners"][i][1].get<double>(), corners[i].y, 2.0) << line.dump();
        }
        // The frame of guide scan: forward to the printed top edge, up out of the face.
        ASSERT_TRUE(t.contains("position")) << line.dump();
        EXPECT_LT(eng::Vector3::Distance(VectorOf(t["position"]), shown.poseInCamera.position), 0.01f) << line.dump();
        EXPECT_LT(eng::Vector3::Angle(VectorOf(t["forward"]), shown.poseInCamera.Forward()), 1.0f) << line.dump();
        EXPECT_LT(eng::Vector3::Angle(VectorOf(t["up"]), shown.poseInCamera.Up()), 1.0f) << line.dump();
    }

    // No field of view, or no width: corners only.
    for (const auto& args : {std::vector<std::string>{"--target", "poster=" + poster + ":0.5", png},
                             std::vector<std::string>{"--target", "poster=" + poster, "--fov", "60", png}}) {
        // The first command line has a width but no --fov, the second --fov but no width. A pose
        // needs both, and leaving one out is no error: the status stays 0.
        const auto plainRun = Detect(args);
        EXPECT_EQ(plainRun.status, 0) << plainRun.output;
        ASSERT_EQ(plainRun.lines.size(), 1u) << plainRun.output;
        ASSERT_EQ(plainRun.lines[0]["targets"].size(), 1u) << plainRun.output;
        EXPECT_FALSE(plainRun.lines[0]["targets"][0].contains("position")) << plainRun.output;
    }
}

TEST_F(GuideDetectTest, BadCommandLinesAndReferencePicturesAreRefused) {
    // A complete, valid target, so that the cases using it fail for the one other thing they get
    // wrong.
    const std::string good = "poster=" + poster + ":0.5";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // a part of the line on stderr
    };
    // No a.png is made for these cases. An unreadable image would give status 1 and a line with an
    // error, so status 2 shows that the refusal comes before any image is read. In the case
    // "--fov", "a.png" the option takes the file name as its value, which is why the message is
    // about a number and not about a missing image.
    const Case cases[] = {
        {{"a.png"}, "guide detect: no --target given"},
        {{"--target", good}, "guide detect: no image given"},
        {{"--target", poster, "a.png"}, "--target needs NAME=PICTURE[:WIDTH_M]"},
        {{"--target", "=" + poster, "a.png"}, "--target needs NAME=PICTURE[:WIDTH_M]"},
        {{"--target", "poster=", "a.png"}, "--target needs NAME=PICTURE[:WIDTH_M]"},
        {{"--target", "poster=" + poster + ":0", "a.png"}, "the width must be a number of metres above 0"},
        {{"--target", "poster=" + poster + ":-0.5", "a.png"}, "the width must be a number of metres above 0"},
        {{"--target", "poster=" + poster + ":nan", "a.png"}, "the width must be a number of metres above 0"},
        {{"--target", "poster=" + poster + ":1e999", "a.png"}, "the width must be a number of metres above 0"},
        {{"--target", good, "--target", "poster=" + other, "a.png"}, "--target poster is given twice"},
        {{"--target", "gone=" + (dir / "gone.png").string(), "a.png"}, "--target gone: cannot read"},
        {{"--target", "flat=" + plain, "a.png"}, "--target flat: " + plain + " cannot be tracked: the picture is too plain"},
        {{"--target", good, "--fov", "200", "a.png"}, "--fov must lie between 0 and 180 degrees"},
        {{"--target", good, "--fov", "a.png"}, "--fov needs a number"},
        {{"--target"}, "--target needs NAME=PICTURE[:WIDTH_M]"},
        {{"--target", good, "--sharpen", "a.png"}, "unknown option \"--sharpen\""},
    };
    for (const auto& c : cases) {
        const auto run = Detect(c.args);
        const std::string line = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 2) << line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << line << "\n" << run.output;
        // A refused command line prints no JSON object at all, so a reader of the output cannot
        // take it for a result.
        EXPECT_TRUE(run.lines.empty()) << line << "\n" << run.output;
    }
    const auto help = Detect({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--target NAME=PICTURE[:WIDTH_M]", "--fov DEGREES", "IMAGE", "-h,--help"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;
}

}  // namespace
