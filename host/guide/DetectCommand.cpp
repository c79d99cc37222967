/*
 * Searches photos for the pictures given with --target and prints one JSON line per photo. The
 * arguments pass through CLI11 into DetectOptions, ParseDetect turns the target texts into
 * TargetArgument entries, and LoadTargets decodes and prepares those pictures before a photo is
 * opened. A single detector built from them then serves each photo in turn through DetectImage.
 * Errors in the arguments or reference pictures end the run with status 2, while an unreadable
 * photo only marks its own line and makes the final status 1.
 */
#include "host/guide/DetectCommand.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/JsonReader.h"
#include "engine/image/ImageCodec.h"
#include "engine/vision/PlanarTargetDetector.h"
#include "host/common/CommandLine.h"

namespace guidehost {

namespace {

using nlohmann::ordered_json;

struct TargetArgument {
    std::string name;
    std::string picture;
    // Stays empty when no width suffix was given, which is different from a width of zero:
    // ParseTarget refuses zero.
    std::optional<float> widthMetres;
};

struct DetectOptions {
    std::vector<std::string> targets;  // NAME=PICTURE[:WIDTH_M] as given
    std::optional<double> fovDegrees;
    std::vector<std::string> images;
};

// The options are bound by reference, so `options` has to outlive the parsing of `app`, and its
// fields are filled only then.
void DescribeDetectOptions(CLI::App& app, DetectOptions& options) {
    hostcommon::PrepareCommandLine(app);
    app.description(
        "Finds image targets in PNG or JPEG photos with the app's planar detector and prints one JSON\n"
        "object a line per image: each target found with its corners and the feature matches that\n"
        "agreed. With the camera's vertical field of view, targets given a printed width also get their\n"
        "pose relative to the camera. The exit status is 0 only when every photo was read.\n");
    app.get_formatter()->column_width(23);
    // TakeAll collects the values of a repeated --target. Without allow_extra_args(false) a vector
    // option would go on taking words, and in `--target lion=lion.png hall.jpg` the photo would be
    // swallowed as a second target instead of reaching IMAGE.
    app.add_option("--target", options.targets,
                   "a reference picture (PNG or JPEG) to look for, under NAME, with its\n"
                   "printed width in metres if known; give one --target per picture")
        ->type_name("NAME=PICTURE[:WIDTH_M]")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    hostcommon::AddFieldOfViewOption(app, options.fovDegrees, "none, no poses");
    app.add_option("IMAGE", options.images, "the photos to search (PNG or JPEG)")->type_name("");
    hostcommon::AddHelpFlag(app);
}

// A width suffix looks like a number (or like a word for one that is not).
bool LooksLikeWidth(const std::string& text) {
    // Nothing after the colon is no width, so "lion.png:" keeps its colon as part of the picture's
    // path.
    if (text.empty()) return false;
    std::string lower;
    // The cast matters because std::tolower is undefined for negative char values, which bytes of
    // a non-ASCII path can be.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "nan" || lower == "inf" || lower == "-inf" || lower == "infinity") return true;
    // Tests the characters, not the form: "1-2" passes too and is left to the number parser in
    // ParseTarget, so that a mistyped width is reported as a width and not as a missing file.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
}

// NAME=PICTURE[:WIDTH_M]; with an error, `error` says what.
std::optional<TargetArgument> ParseTarget(const std::string& text, std::string& error) {
    // The first equals sign splits, so a picture's path may contain more of them but a name can't.
    // An empty name or nothing after the sign is refused here.
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        error = "--target needs NAME=PICTURE[:WIDTH_M], not \"" + text + "\"";
        return std::nullopt;
    }
    TargetArgument given;
    given.name = text.substr(0, equals);
    given.picture = text.substr(equals + 1);
    // The last colon counts, and only if a width follows it. "lion=C:/pics/lion.png:0.2" gives the
    // picture "C:/pics/lion.png" and 0.2 metres; without ":0.2" the text after the drive's colon
    // isn't a width, and the path stays whole.
    const auto colon = given.picture.rfind(':');
    if (colon != std::string::npos && LooksLikeWidth(given.picture.substr(colon + 1))) {
        const std::string width = given.picture.substr(colon + 1);
        const auto value = hostcommon::ParseRealNumber(width);
        // Written as !(value > 0) so that NaN, for which every comparison is false, is refused
        // along with zero and negative widths.
        if (!value || !(*value > 0) || *value > 100) {
            error = "--target " + given.name + ": the width must be a number of metres above 0 and at most 100, not \"" +
                    width + "\"";
            return std::nullopt;
        }
        given.widthMetres = static_cast<float>(*value);
        given.picture.resize(colon);
    }
    // Reached with a text such as "lion=:0.2", which passes the first check but has nothing left
    // once the width is cut off.
    if (given.picture.empty()) {
        error = "--target " + given.name + " names no picture";
        return std::nullopt;
    }
    return given;
}

// Reads `args`; with an error, `error` says what.
hostcommon::ParsedCommandLine::Status ParseDetect(CLI::App& app, const std::vector<std::string>& args,
                                                  const DetectOptions& options,
                                                  std::vector<TargetArgument>& givenTargets, std::string& error) {
    using Status = hostcommon::ParsedCommandLine::Status;
    // This call fills `options` through the references bound to `app`, so the targets and images
    // may be read only after it.
    const auto parsed = hostcommon::ParseCommandLine(app, args);
    if (parsed.status == Status::Error) {
        error = parsed.error.kind == hostcommon::CommandLineError::Kind::MissingValue
                    ? parsed.error.argument + (parsed.error.argument == "--target" ? " needs NAME=PICTURE[:WIDTH_M]"
                                                                                    : " needs a number")
                    : parsed.error.Text();
        return Status::Error;
    }
    // Help comes before the checks below, so it works without a target or an image.
    if (parsed.status == Status::Help) return Status::Help;
    std::set<std::string> names;
    for (const auto& text : options.targets) {
        auto given = ParseTarget(text, error);
        if (!given) return Status::Error;
        // Results carry only the target's name, so two pictures under one name couldn't be told
        // apart in the output.
        if (!names.insert(given->name).second) {
            error = "--target " + given->name + " is given twice";
            return Status::Error;
        }
        givenTargets.push_back(std::move(*given));
    }
    if (givenTargets.empty())
        error = "no --target given";
    else if (options.images.empty())
        error = "no image given";
    // The status follows from the text alone, so the caller has to pass in an empty `error`.
    return error.empty() ? Status::Parsed : Status::Error;
}

// The reference pictures, read and prepared; with an error, `error` says which and why.
std::vector<eng::PlanarTarget> LoadTargets(const std::vector<TargetArgument>& givenTargets, std::string& error) {
    // A reference picture is decoded only within the sizes a reference may have.
    const eng::ImageLimits limits{.maxWidth = eng::PlanarTargetDetector::kMaxSide,
                                  .maxHeight = eng::PlanarTargetDetector::kMaxSide,
                                  .maxPixels = eng::PlanarTargetDetector::kMaxPixels,
                                  .maxFileBytes = 64LL * 1024 * 1024};
    // All or nothing: one bad picture gives an empty list. The caller can take empty as failure
    // because ParseDetect has already refused a command line without targets.
    std::vector<eng::PlanarTarget> targets;
    for (const auto& given : givenTargets) {
        auto decoded = eng::ImageCodec::DecodeFile(given.picture, eng::PixelFormat::Grey8, limits);
        if (!decoded.image) {
            error = "--target " + given.name + ": cannot read " + given.picture + ": " + decoded.error;
            return {};
        }
        std::string why;
        auto target = eng::PlanarTargetDetector::Prepare(*decoded.image, given.name, given.widthMetres, why);
        // A target without features is how Prepare reports failure, with the reason in `why`.
        if (!target.features) {
            error = "--target " + given.name + ": " + given.picture + " cannot be tracked: " + why;
            return {};
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

// To `perUnit` steps a unit, dividing last so that the double printed is the short decimal.
double Rounded(double value, double perUnit) { return std::round(value * perUnit) / perUnit; }
// Corners are kept to a hundredth of a pixel: 12.3456 becomes 1234.56, rounds to 1235 and prints
// as 12.35.
ordered_json RoundedPointJson(eng::Vector2 p) { return ordered_json::array({Rounded(p.x, 100), Rounded(p.y, 100)}); }
// Four decimals, which for a position in metres is a tenth of a millimetre.
ordered_json RoundedVectorJson(eng::Vector3 v) {
    return ordered_json::array({Rounded(v.x, 1e4), Rounded(v.y, 1e4), Rounded(v.z, 1e4)});
}

// An unreadable photo gives a line with "image" and "error" only; RunDetectCommand looks for that
// "error" key to set the exit status.
ordered_json DetectImage(const std::string& path, const eng::PlanarTargetDetector& detector, const DetectOptions& options) {
    ordered_json line;
    line["image"] = path;
    auto decoded = eng::ImageCodec::DecodeFile(path, eng::PixelFormat::Grey8);
    if (!decoded.image) {
        line["error"] = decoded.error;
        return line;
    }
    const eng::Image& grey = *decoded.image;
    // Worked out for each photo, since the intrinsics depend on its width and height. Without a
    // field of view the detector gets a null pointer.
    std::optional<eng::CameraIntrinsics> intrinsics;
    if (options.fovDegrees)
        intrinsics = eng::CameraIntrinsics::FromVerticalFov(grey.Width(), grey.Height(), static_cast<float>(*options.fovDegrees));
    const auto start = std::chrono::steady_clock::now();
    const auto found = detector.Detect(grey, intrinsics ? &*intrinsics : nullptr);
    // Measures the detection alone, without decoding, in milliseconds rounded to three decimals.
    // The steady clock keeps changes of the system time out of it.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    line["ms"] = Rounded(ms, 1000);
    // Set before the loop so that a photo with no finds still prints an empty array instead of
    // lacking the key.
    line["targets"] = ordered_json::array();
    for (const auto& target : found) {
        ordered_json t;
        t["name"] = target.name;
        t["corners"] = ordered_json::array();
        for (auto c : target.corners) t["corners"].push_back(RoundedPointJson(c));
        t["inliers"] = target.inliers;
        // The three pose keys appear together or not at all.
        if (target.poseInCamera) {
            t["position"] = RoundedVectorJson(target.poseInCamera->position);
            t["forward"] = RoundedVectorJson(target.poseInCamera->Forward());
            t["up"] = RoundedVectorJson(target.poseInCamera->Up());
        }
        line["targets"].push_back(std::move(t));
    }
    return line;
}

}  // namespace

int RunDetectCommand(const std::vector<std::string>& args) {
    DetectOptions options;
    CLI::App app("", "guide detect");
    DescribeDetectOptions(app, options);
    std::string error;
    std::vector<TargetArgument> givenTargets;
    switch (ParseDetect(app, args, options, givenTargets, error)) {
        case hostcommon::ParsedCommandLine::Status::Help:
            std::fputs(app.help().c_str(), stdout);
            return 0;
        case hostcommon::ParsedCommandLine::Status::Error:
            // Errors and usage go to stderr, so stdout holds nothing but JSON lines for a program
            // that reads them.
            std::fprintf(stderr, "guide detect: %s\n%s", error.c_str(),
                         CLI::Formatter().make_usage(&app, app.get_name()).c_str());
            return 2;
        case hostcommon::ParsedCommandLine::Status::Parsed:
            break;
    }
    // One photo at a time on this thread; OpenCV's own threads would only add noise to "ms".
    eng::PlanarTargetDetector::SetOpenCvThreads(1);
    auto targets = LoadTargets(givenTargets, error);
    if (targets.empty()) {
        std::fprintf(stderr, "guide detect: %s\n", error.c_str());
        return 2;
    }
    // `targets` is moved from here on and must not be used again.
    const eng::PlanarTargetDetector detector(std::move(targets));
    int status = 0;
    for (const auto& path : options.images) {
        const ordered_json line = DetectImage(path, detector, options);
        // The loop goes on after a bad photo, and later good ones don't reset the status.
        if (line.contains("error")) status = 1;
        std::puts(eng::JsonText(line).c_str());
        // Stdout is buffered when piped; flushing hands the reader each line as soon as its photo
        // is done.
        std::fflush(stdout);
    }
    return status;
}

}  // namespace guidehost
