// The scan command of the desktop host, run as a program on photos written to a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "BuildPaths.h"
#include "engine/image/ImageCodec.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "engine/xr/WorldCameraFeed.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/qr/QrCameraView.h"
#include "tests/support/qr/QrPhotoSet.h"
#include "tests/support/qr/QrRenderer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Run {
    int status = -1;
    std::vector<json> lines;         // the lines that are JSON objects: one per image
    std::vector<std::string> other;  // anything else it printed
    std::string output;
};

// Runs the program and sorts its output line by line. A line counts as a result only if it parses
// to a JSON object, so a bare number or a plain message goes to `other`, and tests can demand that
// `other` is empty.
Run RunGuide(const std::vector<std::string>& args) {
    const test::ProgramRun program = test::RunProgram(build_paths::kGuideHost, args, 60);
    Run run;
    run.status = program.exitCode;
    run.output = program.output;
    std::istringstream in(program.output);
    for (std::string line; std::getline(in, line);) {
        // With exceptions switched off, a line that isn't JSON gives a discarded value, which is
        // not an object, instead of ending the test.
        json parsed = json::parse(line, nullptr, false);
        if (parsed.is_object())
            run.lines.push_back(std::move(parsed));
        else
            run.other.push_back(line);
    }
    return run;
}

class GuideScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("guide-scan-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path goes to another process.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
        return dir / name;
    }
    fs::path dir;
};

TEST_F(GuideScanTest, PhotosGiveOneLineEachWithCodesAndPoses) {
    // The field of view must agree with `--fov 50` below, since the scan learns the lens from
    // nothing else. It gives a focal length of 240 / tan 25°, about 515 pixels, so 15 cm at 0.4 m
    // is some 193 pixels wide before the tilt.
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(50, 640, 480, QRHarbor::Pose::Identity());
    const auto symbol = test::QrSymbol::Encode("https://museum.example/qr/A12", 3, 'M');
    const auto view = test::QrCameraView::Facing(camera, 0.4f, 0.15f, symbol.Dimension()).Tilted(25, 15);
    test::QrRenderer r(640, 480);
    r.Add(symbol, view.Placement());
    const auto grey = r.RenderGrey({.blurSigma = 0.7, .noiseSigma = 3});
    const auto png = Write("code.png", eng::ImageCodec::EncodePng(grey.Converted(eng::PixelFormat::Rgb24)));
    const auto jpeg = Write("code.jpg", eng::ImageCodec::EncodeJpeg(grey, 92));
    // It has the name and the first bytes of a PNG and then nothing that can be decoded, so the
    // failure comes from reading the picture and not from a missing file.
    const auto broken = Write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});

    // The broken file stands between two good ones, which shows that the scan goes on after a
    // failure and keeps its lines in the order of the arguments.
    const auto run = RunGuide({"scan", "--fov", "50", "--code-width", "0.15", png.string(), broken.string(), jpeg.string()});
    EXPECT_EQ(run.status, 1) << "a file could not be read";
    ASSERT_EQ(run.lines.size(), 3u) << run.output;
    EXPECT_TRUE(run.other.empty()) << run.output;
    EXPECT_EQ(run.lines[1]["image"], broken.string());
    EXPECT_TRUE(run.lines[1].contains("error"));
    for (const auto& line : {run.lines[0], run.lines[2]}) {
        ASSERT_EQ(line["codes"].size(), 1u) << line.dump();
        const auto& code = line["codes"][0];
        EXPECT_EQ(code["text"], symbol.Text());
        EXPECT_EQ(code["dimension"], symbol.Dimension());
        EXPECT_EQ(code["mirrored"], false);
        EXPECT_GT(code["samples"].get<int>(), 4);
        EXPECT_GE(line["ms"].get<double>(), 0);
        const double d = symbol.Dimension();
        // Positions are in modules, row before column. A finder pattern is 7 modules wide, so its
        // centre lies 3.5 from the edge; for a version 3 symbol of 29 modules the top right centre
        // is at column 25.5.
        const auto truth = r.CodeToImage(0, 3.5, 3.5);
        EXPECT_NEAR(code["topLeft"][0].get<double>(), truth.x, 1.5);
        EXPECT_NEAR(code["topLeft"][1].get<double>(), truth.y, 1.5);
        EXPECT_NEAR(code["topRight"][1].get<double>(), r.CodeToImage(0, 3.5, d - 3.5).y, 1.5);
        // Asserted before the elements are read, so that a code without a pose fails with its
        // output line rather than with a JSON exception.
        ASSERT_TRUE(code["position"].is_array()) << line.dump();
        const eng::Vector3 position{code["position"][0], code["position"][1], code["position"][2]};
        const eng::Vector3 forward{code["forward"][0], code["forward"][1], code["forward"][2]};
        const eng::Vector3 up{code["up"][0], code["up"][1], code["up"][2]};
        EXPECT_LT(eng::Vector3::Distance(position, view.code.position), 0.01f) << line.dump();
        // Two axes are needed: forward alone would not notice a turn of the code about that axis.
        EXPECT_LT(eng::Vector3::Angle(forward, view.code.Forward()), 3.0f);
        EXPECT_LT(eng::Vector3::Angle(up, view.code.Up()), 3.0f);
    }
}

TEST_F(GuideScanTest, BadCommandLinesAreRefused) {
    // A valid picture, so the status 2 of the cases below can only come from their arguments.
    const auto png = Write("empty.png", eng::ImageCodec::EncodePng(eng::Image(32, 32, eng::PixelFormat::Grey8)));
    // In order: no image, a field of view without a code width, a width without a field of view,
    // an angle too large for a lens, a negative width, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"scan"},
        {"scan", "--fov", "60", png.string()},
        {"scan", "--code-width", "0.1", png.string()},
        {"scan", "--fov", "200", "--code-width", "0.1", png.string()},
        {"scan", "--fov", "60", "--code-width", "-1", png.string()},
        {"scan", "--sharpen", png.string()},
    };
    for (const auto& args : cases) EXPECT_EQ(RunGuide(args).status, 2) << args.back();
    // The counterpart to the refusals: the same picture is accepted without a field of view and
    // width, and finding no code in it is a success with an empty list, not an error.
    const auto ok = RunGuide({"scan", "--inverted", png.string()});
    EXPECT_EQ(ok.status, 0);
    ASSERT_EQ(ok.lines.size(), 1u) << ok.output;
    EXPECT_TRUE(ok.other.empty()) << ok.output;
    EXPECT_TRUE(ok.lines[0]["codes"].empty());
}

}  // namespace

namespace {

// As a new user runs it: photos as phones take them, one command line for all. Every decoded code
// with samples comes back with a pose and the method that gave it.
TEST_F(GuideScanTest, EveryDecodedCodeOfThePhotoSetGetsAPose) {
    // The fixed seed makes the same 24 photos on each run, so the counts below don't change by
    // chance.
    const auto set = test::MakeQrPhotoSet({.count = 24, .seed = 99});
    std::vector<std::string> args = {"scan", "--fov", "60", "--code-width", "0.1"};
    for (std::size_t i = 0; i < set.size(); ++i)
        args.push_back(Write("photo" + std::to_string(i) + ".png", eng::ImageCodec::EncodePng(set[i].grey)).string());
    const auto run = RunGuide(args);
    EXPECT_EQ(run.status, 0);
    // Fatal, because the loop below pairs line i with photo i and would read past the end if a
    // line were missing.
    ASSERT_EQ(run.lines.size(), set.size()) << run.output;
    int codes = 0, fallbacks = 0;
    std::map<std::string, int> methods;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& line = run.lines[i];
        fallbacks += line.value("pass", "") == "fallback" ? 1 : 0;
        // A photo without a decoded code passes through here unnoticed; the share of photos that
        // must be read is checked after the loop.
        for (const auto& code : line["codes"]) {
            ++codes;
            EXPECT_EQ(code["text"], set[i].text);
            // Four point pairs are the least from which a homography can be found.
            ASSERT_GE(code["samples"].get<int>(), 4) << line.dump();
            ASSERT_TRUE(code["position"].is_array()) << set[i].kind << ": " << line.dump();
            ++methods[code["poseMethod"].get<std::string>()];
            const eng::Vector3 position{code["position"][0], code["position"][1], code["position"][2]};
            // The limit grows with the distance, as the error does: at 0.5 m the position may be 3
            // cm off, at 1 m 6 cm.
            EXPECT_LT(eng::Vector3::Distance(position, set[i].view.code.position),
                      0.06f * set[i].view.code.position.Magnitude())
                << set[i].kind << ": " << line.dump();
        }
    }
    std::printf("guide scan on %zu photos: %d codes (%d photos by the fallback pass), poses by p3p %d, by "
                "homography %d\n",
                set.size(), codes, fallbacks, methods["p3p"], methods["homography"]);
    // For 24 photos this asks for at least 16 codes.
    EXPECT_GE(codes, static_cast<int>(set.size()) * 2 / 3);
    // The two names must account for each code, so a pose by a method with another name fails
    // here.
    EXPECT_EQ(methods["p3p"] + methods["homography"], codes);
}

// A frame of the visit world with a QR poster, saved as a photo (as a recording keeps its frames):
// the scan reads the poster and puts it where the world's ground truth has it.
TEST_F(GuideScanTest, AQrPosterOfTheVisitWorldScansToItsTruePose) {
    eng::PlanarTargetDetector::SetOpenCvThreads(1);  // the frame is drawn with OpenCV, on one thread
    // The poster hangs about 0.57 m from the camera, turned partly aside. The field of view of 60
    // and the width of 0.12 must match the arguments of the scan below, or its poses would be
    // scaled wrongly.
    const auto value = nlohmann::json::parse(R"({
      "camera": {"resolution": [640, 480], "fovY": 60, "path": [{"t": 0, "position": [0, 1.5, 0], "lookAt": [0, 1.4, 1]}]},
      "posters": [{"name": "A12", "code": {"text": "https://museum.example/qr/A12"}, "widthM": 0.12,
                   "position": [0.1, 1.4, 0.55], "facing": [-0.4, 0.2, -1]}],
      "light": {"gain": 0.9, "gradient": [0.2, 0]},
      "lens": {"blur": 0.6, "noise": 2.5, "jpegQuality": 80},
      "seed": 3
    })");
    std::string error;
    auto world = eng::VisitWorld::FromJson(value, dir, error);
    ASSERT_TRUE(world) << error;
    eng::WorldCameraFeed feed(std::make_shared<eng::VisitWorld>(std::move(*world)));
    const auto frame = feed.FrameAt(0, error);
    ASSERT_TRUE(frame) << error;
    const auto png = Write("poster.png", eng::ImageCodec::EncodePng(*frame->image));
    // `at` throws if the poster is not in view, so a badly placed world stops the test here.
    const auto truth = feed.CodesAt(0).at(0);

    const auto run = RunGuide({"scan", "--fov", "60", "--code-width", "0.12", png.string()});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u) << run.output;
    ASSERT_EQ(run.lines[0]["codes"].size(), 1u) << run.output;
    const auto& code = run.lines[0]["codes"][0];
    EXPECT_EQ(code["text"], truth.text);
    EXPECT_EQ(code["dimension"], truth.dimension);
    EXPECT_LT(code["gridDeviation"].get<double>(), 1.5) << "a flat code through a pinhole lies on the decoder's grid";
    ASSERT_TRUE(code["position"].is_array()) << run.output;
    const eng::Vector3 position{code["position"][0], code["position"][1], code["position"][2]};
    const eng::Vector3 forward{code["forward"][0], code["forward"][1], code["forward"][2]};
    const eng::Vector3 up{code["up"][0], code["up"][1], code["up"][2]};
    // The truth is taken relative to the camera, because a scan of a lone photo can't know where
    // in the world the camera stood.
    EXPECT_LT(eng::Vector3::Distance(position, truth.poseInCamera.position), 0.01f) << run.output;
    EXPECT_LT(eng::Vector3::Angle(forward, truth.poseInCamera.Forward()), 3.0f) << run.output;
    EXPECT_LT(eng::Vector3::Angle(up, truth.poseInCamera.Up()), 3.0f) << run.output;
}

}  // namespace
