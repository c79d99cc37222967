#include "host/guide/ScanCommand.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include <nlohmann/json.hpp>

#include "app/qr/PNP.h"
#include "app/qr/QRScanner.h"
#include "engine/image/ImageCodec.h"

namespace guidehost {

namespace {

using json = nlohmann::ordered_json;

struct ScanOptions {
    bool inverted = false;
    std::optional<double> fovDegrees;
    std::optional<double> codeWidth;
    std::vector<std::string> images;
};

const char* kUsage = "usage: guide scan [--inverted] [--fov DEGREES --code-width METRES] IMAGE...\n";

bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) return false;
    out = value;
    return true;
}

std::optional<ScanOptions> Parse(const std::vector<std::string>& args, std::string& error) {
    ScanOptions options;
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsDone || arg.empty() || arg[0] != '-') {
            options.images.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--inverted") {
            options.inverted = true;
        } else if (arg == "--fov" || arg == "--code-width") {
            double value = 0;
            if (i + 1 >= args.size() || !ParseNumber(args[i + 1], value)) {
                error = arg + " needs a number";
                return std::nullopt;
            }
            ++i;
            if (arg == "--fov") {
                if (!(value > 0 && value < 180)) {
                    error = "--fov must lie between 0 and 180 degrees";
                    return std::nullopt;
                }
                options.fovDegrees = value;
            } else {
                if (!(value > 0 && value <= 100)) {
                    error = "--code-width must be a width in metres above 0";
                    return std::nullopt;
                }
                options.codeWidth = value;
            }
        } else {
            error = "unknown option \"" + arg + "\"";
            return std::nullopt;
        }
    }
    if (options.fovDegrees.has_value() != options.codeWidth.has_value()) {
        error = "--fov and --code-width go together";
        return std::nullopt;
    }
    if (options.images.empty()) {
        error = "no image given";
        return std::nullopt;
    }
    return options;
}

json PointJson(eng::QrPoint p) { return json::array({p.x, p.y}); }
json VectorJson(eng::Vector3 v) { return json::array({v.x, v.y, v.z}); }

// The candidates' weighted mean: position, forward and an up made square to it.
std::optional<QRHarbor::Pose> MeanPose(const std::vector<QRHarbor::PoseResult>& candidates) {
    eng::Vector3 position, forward, up;
    float weights = 0;
    for (const auto& c : candidates) {
        const float w = std::fabs(c.weight);
        position += c.pose.position * w;
        forward += c.pose.Forward() * w;
        up += c.pose.Up() * w;
        weights += w;
    }
    if (!(weights > 0)) return std::nullopt;
    QRHarbor::Pose pose;
    pose.position = position * (1 / weights);
    pose.rotation = eng::Quaternion::LookRotation(forward, up);
    return pose;
}

json PoseOf(const QRHarbor::QRScanResult& code, int width, int height, const ScanOptions& options) {
    const auto camera = QRHarbor::PinholeCamera::FromVerticalFov(static_cast<float>(*options.fovDegrees), width,
                                                                  height, QRHarbor::Pose::Identity());
    const double w = *options.codeWidth, d = code.position.dimension;
    std::vector<QRHarbor::Sample> correspondences;
    for (const auto& s : code.samples)
        // Pixel centres on a screen with its origin at the bottom left; module units to metres
        // about the code's centre.
        correspondences.push_back({{s.image.x + 0.5, height - (s.image.y + 0.5)},
                                   {s.param.x * w / d - w / 2, s.param.y * w / d - w / 2}});
    // Fixed picks, so that a photo always gives the same answer.
    std::mt19937 picks(1);
    const auto candidates = QRHarbor::PNP::PNPoses(correspondences, static_cast<float>(w), camera,
                                                   QRHarbor::Pose::Identity(), [&](int n) {
                                                       return static_cast<int>(picks() % static_cast<unsigned>(n));
                                                   });
    json out;
    const auto pose = MeanPose(candidates);
    if (!pose) {
        out["position"] = nullptr;
        out["poseError"] = "no pose candidates";
        return out;
    }
    out["position"] = VectorJson(pose->position);
    out["forward"] = VectorJson(pose->Forward());
    out["up"] = VectorJson(pose->Up());
    out["candidates"] = candidates.size();
    return out;
}

json ScanImage(const std::string& path, const ScanOptions& options) {
    json line;
    line["image"] = path;
    auto decoded = eng::ImageCodec::DecodeFile(path, eng::PixelFormat::Grey8);
    if (!decoded.image) {
        line["error"] = decoded.error;
        return line;
    }
    const eng::Image& grey = *decoded.image;
    const auto start = std::chrono::steady_clock::now();
    const auto report = QRHarbor::QRScanner::ScanGrey(
        eng::GreyView::Packed(grey.Pixels().data(), grey.Width(), grey.Height()), options.inverted);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    line["ms"] = std::round(ms * 1000) / 1000;
    line["codes"] = json::array();
    for (const auto& code : report.results) {
        json c;
        c["text"] = code.content;
        c["dimension"] = code.position.dimension;
        c["mirrored"] = code.mirrored;
        c["samples"] = code.samples.size();
        c["topLeft"] = PointJson(code.position.topLeft);
        c["topRight"] = PointJson(code.position.topRight);
        c["bottomLeft"] = PointJson(code.position.bottomLeft);
        c["alignment"] = PointJson(code.position.alignmentPattern);
        if (options.fovDegrees) c.update(PoseOf(code, grey.Width(), grey.Height(), options));
        line["codes"].push_back(std::move(c));
    }
    if (!report.problems.empty()) line["problems"] = report.problems;
    return line;
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
    std::string error;
    const auto options = Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "guide scan: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    int status = 0;
    for (const auto& path : options->images) {
        const json line = ScanImage(path, *options);
        if (line.contains("error")) status = 1;
        // Texts from codes may be any bytes: invalid UTF-8 is replaced rather than thrown on.
        std::puts(line.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }
    return status;
}

}  // namespace guidehost
