/*
 * Carries the scan command from its argument list to printed JSON. RunScanCommand parses the
 * options and passes each path in turn to ScanImage, which decodes the photo to grey, runs the
 * scanner and builds one object per file with an entry per code. GridDeviation measures how far
 * the samples stray from the code's ideal grid. PoseOf, called only when a field of view is given,
 * turns the samples into pose candidates that MeanPose blends into one. A photo that cannot be
 * decoded yields an object with an error and does not stop the others.
 */
#include "host/guide/ScanCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include <nlohmann/json.hpp>

#include "app/qr/CodePoseEstimator.h"
#include "app/qr/QRScanner.h"
#include "engine/core/JsonReader.h"
#include "engine/image/ImageCodec.h"
#include "engine/qr/PerspectiveTransform.h"
#include "host/common/CommandLine.h"

namespace guidehost {

namespace {

using nlohmann::ordered_json;

// The parser is given references to these fields and fills them during the parse, so the object
// must stay in place and outlive it.
struct ScanOptions {
    bool inverted = false;
    std::optional<double> fovDegrees;
    std::optional<double> codeWidth;
    std::vector<std::string> images;
};

// The scan command's line, read into `options`.
void DescribeScanOptions(CLI::App& app, ScanOptions& options) {
    hostcommon::PrepareCommandLine(app);
    app.description(
        "Finds the QR codes of PNG or JPEG photos with the app's locator and prints one JSON object a\n"
        "line per image. With the camera's vertical field of view and the code's printed width it also\n"
        "gives each code's pose relative to the camera. The exit status is 0 only when every file was\n"
        "read.\n");
    app.get_formatter()->column_width(23);
    app.add_flag("--inverted", options.inverted, "also look for light codes on dark ground");
    hostcommon::AddFieldOfViewOption(app, options.fovDegrees, "none, no poses; needs --code-width");
    hostcommon::AddNumberOption(app, "--code-width", options.codeWidth,
                                {.low = 0,
                                 .high = 100,
                                 .lowOpen = true,
                                 .needs = "needs a number",
                                 .outside = "must be a width in metres above 0"},
                                "the printed width of the codes, above 0 and at most 100\n"
                                "(default: none, no poses; needs --fov)")
        ->type_name("METRES");
    app.add_option("IMAGE", options.images, "the photos to scan (PNG or JPEG)")->type_name("");
    hostcommon::AddHelpFlag(app);
}

// Reads `args` into the options `app` was described with; with an error, `error` says what.
hostcommon::ParsedCommandLine::Status ParseScan(CLI::App& app, const std::vector<std::string>& args,
                                                const ScanOptions& options, std::string& error) {
    using Status = hostcommon::ParsedCommandLine::Status;
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    if (parsed.status == Status::Error) {
        // Every value the command takes is a number.
        error = parsed.error.kind == hostcommon::CommandLineError::Kind::MissingValue
                    ? parsed.error.argument + " needs a number"
                    : parsed.error.Text();
    } else if (parsed.status == Status::Parsed && options.fovDegrees.has_value() != options.codeWidth.has_value()) {
        // Comparing the two has_value results catches either option given alone. PoseOf relies on
        // this: its caller checks only the field of view, yet it dereferences both.
        error = "--fov and --code-width go together";
    } else if (parsed.status == Status::Parsed && options.images.empty()) {
        error = "no image given";
    }
    // The checks above can fail a line that parsed well, so a filled error text overrides the
    // status. A help request passes through unchanged, even with no image named.
    return error.empty() ? parsed.status : Status::Error;
}

ordered_json PointJson(eng::QrPoint p) { return ordered_json::array({p.x, p.y}); }
ordered_json VectorJson(eng::Vector3 v) { return ordered_json::array({v.x, v.y, v.z}); }

// The candidates' weighted mean: position, forward and an up made square to it.
std::optional<QRHarbor::Pose> MeanPose(const std::vector<QRHarbor::PoseResult>& candidates) {
    eng::Vector3 position, forward, up;
    float weights = 0;
    for (const auto& c : candidates) {
        // Weights count by magnitude, so a candidate with a negative weight pulls the mean towards
        // itself like any other.
        const float w = std::fabs(c.weight);
        position += c.pose.position * w;
        forward += c.pose.Forward() * w;
        up += c.pose.Up() * w;
        weights += w;
    }
    // Written as a negated comparison so that a NaN sum is refused along with zero, which is what
    // an empty list gives.
    if (!(weights > 0)) return std::nullopt;
    QRHarbor::Pose pose;
    pose.position = position * (1 / weights);
    // The position had to be divided by the weights, but the two axes serve only as directions, so
    // their sums go in undivided.
    pose.rotation = eng::Quaternion::LookRotation(forward, up);
    return pose;
}

// The median distance in pixels from the measured module centres to where the decoder's grid puts
// them: near a pixel for a flat code through a good lens, more where the lens or a bent sheet
// moves the modules off that grid. Nothing without measured samples.
std::optional<double> GridDeviation(const QRHarbor::QRScanResult& code) {
    const double d = code.position.dimension;
    // Maps module coordinates, 0 to d along each side, to image pixels. The corners go round the
    // square in the same order on both sides: (0, d) pairs with the top right and (d, 0) with the
    // bottom left, so param.x grows down the code and param.y across it. The alignment entry of
    // the bounds takes the corner opposite the top left.
    const auto grid = eng::PerspectiveTransform::QuadrilateralToQuadrilateral(
        {0, 0}, {0, d}, {d, d}, {d, 0}, code.bounds.topLeft, code.bounds.topRight, code.bounds.alignmentPattern,
        code.bounds.bottomLeft);
    std::vector<double> distances;
    for (const auto& s : code.samples) {
        // Pattern centres standing in for samples lie on the grid by construction: not measured.
        if (s.image.x != std::floor(s.image.x) || s.image.y != std::floor(s.image.y)) continue;
        // Measured samples hold whole pixel indices, so half a pixel is added to reach the centre:
        // index 10 stands for 10.5.
        distances.push_back(eng::Distance({s.image.x + 0.5, s.image.y + 0.5}, grid.Map(s.param)));
    }
    if (distances.empty()) return std::nullopt;
    // Only the middle element needs its sorted place, so a full sort is spared. With an even count
    // this is the upper of the two middle values: 1, 2, 3 and 9 give 3.
    std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2),
                     distances.end());
    return distances[distances.size() / 2];
}

// Both optional numbers must be set. The camera sits at the identity pose, which makes the
// resulting pose relative to the camera.
ordered_json PoseOf(const QRHarbor::QRScanResult& code, int width, int height, const ScanOptions& options) {
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(static_cast<float>(*options.fovDegrees), width,
                                                                  height, QRHarbor::Pose::Identity());
    const double w = *options.codeWidth, d = code.position.dimension;
    std::vector<QRHarbor::Sample> correspondences;
    // For a 0.21 m code of 21 modules, param (0, 10.5) becomes (-0.105, 0) metres. In an image
    // 1080 pixels high, row 0 becomes 1079.5.
    for (const auto& s : code.samples)
        // Pixel centres on a screen with its origin at the bottom left; module units to metres
        // about the code's centre.
        correspondences.push_back({{s.image.x + 0.5, height - (s.image.y + 0.5)},
                                   {s.param.x * w / d - w / 2, s.param.y * w / d - w / 2}});
    // Fixed picks, so that a photo always gives the same answer.
    std::mt19937 picks(1);
    // The picker returns an index from 0 to n - 1 and needs n above 0. The plain modulo keeps
    // picks equal across standard libraries, which a std::uniform_int_distribution would not
    // promise.
    const auto estimate = QRHarbor::CodePoseEstimator::Estimate(
        correspondences, static_cast<float>(w), camera, QRHarbor::Pose::Identity(),
        [&](int n) { return static_cast<int>(picks() % static_cast<unsigned>(n)); });
    ordered_json out;
    const auto pose = MeanPose(estimate.candidates);
    if (!pose) {
        out["position"] = nullptr;
        out["poseError"] = estimate.problem.empty() ? "no pose" : estimate.problem;
        return out;
    }
    out["position"] = VectorJson(pose->position);
    out["forward"] = VectorJson(pose->Forward());
    out["up"] = VectorJson(pose->Up());
    out["poseMethod"] = QRHarbor::PoseMethodName(estimate.method);
    out["candidates"] = estimate.candidates.size();
    // Written only for a homography estimate, with the error kept to three decimals: 0.12345
    // becomes 0.123.
    if (estimate.method == QRHarbor::PoseMethod::Homography) {
        out["reprojectionRms"] = std::round(estimate.rmsPixels * 1000) / 1000;
        out["samplesKept"] = estimate.kept;
    }
    return out;
}

ordered_json ScanImage(const std::string& path, const ScanOptions& options) {
    ordered_json line;
    line["image"] = path;
    auto decoded = eng::ImageCodec::DecodeFile(path, eng::PixelFormat::Grey8);
    if (!decoded.image) {
        line["error"] = decoded.error;
        return line;
    }
    // This refers into decoded, which must therefore live until the scan and the poses are done.
    const eng::Image& grey = *decoded.image;
    // The clock starts after decoding and stops before the poses, so "ms" covers the scanner
    // alone.
    const auto start = std::chrono::steady_clock::now();
    const auto report = QRHarbor::QRScanner::ScanGrey(
        eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height()), options.inverted);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    line["ms"] = std::round(ms * 1000) / 1000;
    line["codes"] = ordered_json::array();
    for (const auto& code : report.results) {
        ordered_json c;
        c["text"] = code.content;
        c["dimension"] = code.position.dimension;
        c["mirrored"] = code.mirrored;
        c["samples"] = code.samples.size();
        if (const auto deviation = GridDeviation(code)) c["gridDeviation"] = std::round(*deviation * 100) / 100;
        c["topLeft"] = PointJson(code.position.topLeft);
        c["topRight"] = PointJson(code.position.topRight);
        c["bottomLeft"] = PointJson(code.position.bottomLeft);
        c["alignment"] = PointJson(code.position.alignmentPattern);
        // update merges the pose's keys into the code's own object, so they stand beside "text"
        // and "dimension" rather than in a nested object.
        if (options.fovDegrees) c.update(PoseOf(code, grey.Width(), grey.Height(), options));
        line["codes"].push_back(std::move(c));
    }
    // Codes the first pass missed and the fallback found: their samples come from its bits.
    if (report.fallback) line["pass"] = "fallback";
    if (!report.problems.empty()) line["problems"] = report.problems;
    return line;
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
    ScanOptions options;
    CLI::App app("", "guide scan");
    DescribeScanOptions(app, options);
    std::string error;
    switch (ParseScan(app, args, options, error)) {
        case hostcommon::ParsedCommandLine::Status::Help:
            std::fputs(app.help().c_str(), stdout);
            return 0;
        case hostcommon::ParsedCommandLine::Status::Error:
            // Errors and usage go to stderr, so they do not mix with the JSON lines a reader takes
            // from stdout.
            std::fprintf(stderr, "guide scan: %s\n%s", error.c_str(),
                         CLI::Formatter().make_usage(&app, app.get_name()).c_str());
            return 2;
        case hostcommon::ParsedCommandLine::Status::Parsed:
            break;
    }
    int status = 0;
    for (const auto& path : options.images) {
        const ordered_json line = ScanImage(path, options);
        // One unreadable file settles the status for the whole run, but the remaining images are
        // still scanned.
        if (line.contains("error")) status = 1;
        // Texts from codes may be any bytes: invalid UTF-8 is replaced rather than thrown on.
        std::puts(eng::JsonText(line).c_str());
        // Output to a pipe is usually buffered in blocks; flushing per image lets a reader have
        // each result as soon as it is ready.
        std::fflush(stdout);
    }
    return status;
}

}  // namespace guidehost
