/*
 * Turns a folder of photos or a video into camera frames with poses, looked up by time. Open
 * settles the rate, the frame size and the lens, then loads the pose file; FromJson gets there by
 * way of OptionsFromJson. FrameAt maps a time to a frame index, takes the pose and then the
 * picture, and keeps its last result. For a video, current and ahead carry the decoder's position
 * from one request to the next. A frame lookup that gives nothing with an empty error has reached
 * the end of the recording; otherwise error says what failed.
 */
#include "engine/xr/RecordingCameraFeed.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/content/LimitedFile.h"
#include "engine/core/Log.h"
#include "engine/xr/FrameClock.h"
#include "engine/xr/JsonFields.h"

namespace eng {

namespace {

constexpr std::uintmax_t kMaxPoseFileBytes = 16u << 20;
constexpr std::size_t kMaxPoseRows = 1'000'000;
constexpr const char* kPoseColumns[] = {"t", "px", "py", "pz", "qx", "qy", "qz", "qw"};

// Compares the extension in lower case, so IMG_1.JPG counts too. The lambda takes unsigned char
// because std::tolower is undefined for negative char values.
bool IsPhotoName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// Strips '\r' only at the end, which makes files with CRLF line ends parse like those with LF. The
// result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// One data row: eight numbers, a finite pose, a quaternion of about unit length.
std::string ParsePoseRow(std::string_view line, Pose& pose) {
    double values[8];
    std::size_t column = 0;
    while (true) {
        const std::size_t comma = line.find(',');
        const std::string_view field = Trim(line.substr(0, comma));
        // Checked before the parse, since values has no ninth slot to write to. A comma after the
        // eighth number also ends here, as it opens an empty ninth field.
        if (column == 8) return "more than 8 values (t,px,py,pz,qx,qy,qz,qw)";
        const auto [end, result] = std::from_chars(field.data(), field.data() + field.size(), values[column]);
        if (field.empty() || result != std::errc() || end != field.data() + field.size()) {
            return fmt::format("{} is not a number", kPoseColumns[column]);
        }
        // from_chars accepts "nan" and "inf" as numbers, so they need a test of their own.
        if (!std::isfinite(values[column])) return fmt::format("{} is not a finite number", kPoseColumns[column]);
        ++column;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (column != 8) return fmt::format("{} values instead of 8 (t,px,py,pz,qx,qy,qz,qw)", column);
    // Small rounding is tolerated: (0, 0, 0, 1.005) has length 1.005, passes and is stored as (0,
    // 0, 0, 1), while length 1.02 is refused. The time in values[0] must parse but is not kept, as
    // rows are matched to frames by their order.
    const double length =
        std::sqrt(values[4] * values[4] + values[5] * values[5] + values[6] * values[6] + values[7] * values[7]);
    if (std::abs(length - 1) > 0.01) return fmt::format("the quaternion is not of unit length ({:.4g})", length);
    pose.position = {static_cast<float>(values[1]), static_cast<float>(values[2]), static_cast<float>(values[3])};
    pose.rotation = Quaternion(static_cast<float>(values[4] / length), static_cast<float>(values[5] / length),
                               static_cast<float>(values[6] / length), static_cast<float>(values[7] / length));
    return {};
}

std::string FrameSizeError(std::uint64_t index, const std::string& name, const Image& image,
                           const CameraIntrinsics& k) {
    return fmt::format("frame {} ({}) is {}x{}, the recording's frames are {}x{}", index, name, image.Width(),
                       image.Height(), k.width, k.height);
}

}  // namespace

RecordingCameraFeed::~RecordingCameraFeed() = default;

// The field helpers report a bad value by throwing JsonFieldError; the catch at the end turns that
// into the error string and an empty result.
std::optional<RecordingOptions> RecordingCameraFeed::OptionsFromJson(const nlohmann::json& value,
                                                                     const std::filesystem::path& baseFolder,
                                                                     std::string& error, std::string_view placeIn) {
    using namespace jsonfields;
    const std::string place(placeIn);
    RecordingOptions options;
    try {
        jsonfields::Object(value, place);
        WarnUnknownKeys("[Recording]", value, place, {"source", "fps", "fovY", "intrinsics", "poses", "maxFrames"});
        options.source = baseFolder / jsonfields::Text(Need(value, "source", place), Member(place, "source"));
        if (const nlohmann::json* fps = Find(value, "fps"))
            options.fps = NumberIn(*fps, Member(place, "fps"), 0.01, 1000);
        const nlohmann::json* fov = Find(value, "fovY");
        const nlohmann::json* lens = Find(value, "intrinsics");
        if (fov && lens) Fail(place, "give fovY or intrinsics, not both");
        if (fov) options.fovY = static_cast<float>(NumberIn(*fov, Member(place, "fovY"), 1, 170));
        if (lens) {
            const std::string at = Member(place, "intrinsics");
            jsonfields::Object(*lens, at);
            WarnUnknownKeys("[Recording]", *lens, at, {"resolution", "fx", "fy", "cx", "cy"});
            CameraIntrinsics k;
            const auto size = Resolution(Need(*lens, "resolution", at), Member(at, "resolution"), 1, 16384);
            k.width = size[0];
            k.height = size[1];
            k.fx = static_cast<float>(Positive(Need(*lens, "fx", at), Member(at, "fx")));
            k.fy = static_cast<float>(Positive(Need(*lens, "fy", at), Member(at, "fy")));
            k.cx = static_cast<float>(Number(Need(*lens, "cx", at), Member(at, "cx")));
            k.cy = static_cast<float>(Number(Need(*lens, "cy", at), Member(at, "cy")));
            options.intrinsics = k;
        }
        if (const nlohmann::json* poses = Find(value, "poses"))
            options.poses = baseFolder / jsonfields::Text(*poses, Member(place, "poses"));
        if (const nlohmann::json* frames = Find(value, "maxFrames")) {
            // Whether the source is a folder or a video is not known until Open, so the one limit
            // is set for both.
            const long long most = IntegerIn(*frames, Member(place, "maxFrames"), 1, 10'000'000);
            options.videoLimits.maxFrames = most;
            options.maxPhotos = static_cast<std::size_t>(most);
        }
    } catch (const JsonFieldError& e) {
        error = e.what();
        return std::nullopt;
    }
    return options;
}

std::unique_ptr<RecordingCameraFeed> RecordingCameraFeed::FromJson(const nlohmann::json& value,
                                                                   const std::filesystem::path& baseFolder,
                                                                   std::string& error, std::string_view place) {
    auto options = OptionsFromJson(value, baseFolder, error, place);
    return options ? Open(*options, error) : nullptr;
}

// Builds the feed step by step and returns it only when every check has passed; on a failure the
// half-built feed is destroyed and error says why. The order matters: the lens needs the frame
// size, and LoadPoses compares its rows with frameCount.
std::unique_ptr<RecordingCameraFeed> RecordingCameraFeed::Open(const RecordingOptions& options, std::string& error) {
    std::unique_ptr<RecordingCameraFeed> feed(new RecordingCameraFeed());
    feed->options = options;
    const std::filesystem::path& source = options.source;
    std::error_code code;
    const bool folder = std::filesystem::is_directory(source, code);
    if (!folder && !std::filesystem::is_regular_file(source, code)) {
        error = fmt::format("no recording at {}: neither a folder of photos nor a video file", source.string());
        return nullptr;
    }
    if (options.intrinsics && !options.intrinsics->Valid()) {
        error = "the recording's intrinsics are not valid (a positive size and focal lengths)";
        return nullptr;
    }
    int width = 0, height = 0;
    if (folder) {
        // Written as a negated range so that NaN, which fails each comparison, is refused as well.
        if (!(options.fps > 0 && options.fps <= 1000)) {
            error = fmt::format("a folder of photos needs a frame rate above 0 (at most 1000), not {}", options.fps);
            return nullptr;
        }
        feed->fps = options.fps;
        for (std::filesystem::directory_iterator it(source, code), end; !code && it != end; it.increment(code)) {
            if (IsPhotoName(it->path())) feed->photos.push_back(it->path());
        }
        if (code) {
            error = fmt::format("cannot list {}: {}", source.string(), code.message());
            return nullptr;
        }
        if (feed->photos.empty()) {
            error = fmt::format("{} holds no photos (.png, .jpg, .jpeg)", source.string());
            return nullptr;
        }
        if (feed->photos.size() > options.maxPhotos) {
            error = fmt::format("{} holds {} photos, more than {}", source.string(), feed->photos.size(),
                                options.maxPhotos);
            return nullptr;
        }
        // Directory order is unspecified, and the position in this list is the frame index. Names
        // compare character by character, so "10.jpg" comes before "2.jpg" unless the numbers are
        // padded with zeros.
        std::sort(feed->photos.begin(), feed->photos.end(),
                  [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
        feed->frameCount = feed->photos.size();
        // Given intrinsics fix the size without decoding a photo. Otherwise the first readable
        // photo does, and unreadable ones before it are passed over here; they fail later, as
        // their own frames, in PhotoFrame.
        if (options.intrinsics) {
            width = options.intrinsics->width, height = options.intrinsics->height;
        } else {
            std::string firstError;
            for (const auto& photo : feed->photos) {
                DecodedImage decoded = ImageCodec::DecodeFile(photo, PixelFormat::Rgb24, options.photoLimits);
                if (decoded.image) {
                    width = decoded.image->Width(), height = decoded.image->Height();
                    break;
                }
                if (firstError.empty()) firstError = photo.filename().string() + ": " + decoded.error;
            }
            if (width == 0) {
                error = fmt::format("no photo in {} can be read ({})", source.string(), firstError);
                return nullptr;
            }
        }
    } else {
        feed->isVideo = true;
        if (!feed->video.Open(source, options.videoLimits, error)) return nullptr;
        const VideoInfo& info = feed->video.Info();
        feed->fps = info.fps;
        width = info.width, height = info.height;
        if (options.intrinsics && (options.intrinsics->width != width || options.intrinsics->height != height)) {
            error = fmt::format("{}: the video's frames are {}x{}, the intrinsics are for {}x{}", source.string(),
                                width, height, options.intrinsics->width, options.intrinsics->height);
            return nullptr;
        }
        feed->frameCount = static_cast<std::uint64_t>(std::min(info.frames, options.videoLimits.maxFrames));
        std::string decodeError;
        // The first frame is decoded now, so a video that cannot be decoded fails here. It waits
        // in ahead, where the first VideoFrameAt call picks it up. DecodeAhead also returns true
        // at the end of the stream, hence the second test for a video without frames.
        if (!feed->DecodeAhead(decodeError) || !feed->ahead) {
            error = decodeError.empty() ? fmt::format("{}: the video holds no frame", source.string())
                                        : fmt::format("{}: {}", source.string(), decodeError);
            return nullptr;
        }
    }
    feed->intrinsics =
        options.intrinsics ? *options.intrinsics : CameraIntrinsics::FromVerticalFov(width, height, options.fovY);
    if (!feed->intrinsics.Valid()) {
        error = fmt::format("no lens for a field of view of {} degrees", options.fovY);
        return nullptr;
    }
    if (!options.poses.empty() && !feed->LoadPoses(options.poses, error)) return nullptr;
    return feed;
}

// Only trouble with the file as a whole fails the load. A malformed row is stored with its error
// instead, because dropping it would shift every later pose by one frame.
bool RecordingCameraFeed::LoadPoses(const std::filesystem::path& file, std::string& error) {
    std::string text, readError;
    if (!LimitedFile::Read(file, kMaxPoseFileBytes, text, readError)) {
        error = fmt::format("cannot read the pose file {}: {}", file.string(), readError);
        return false;
    }
    poseFileName = file.filename().string();
    std::string_view rest = text;
    bool first = true;
    for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, newline));
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.empty() || line.front() == '#') continue;
        const bool header = first && line.starts_with("t,");
        first = false;
        if (header) continue;
        PoseRow row;
        if (std::string problem = ParsePoseRow(line, row.pose); !problem.empty()) {
            row.error = fmt::format("{} line {}: {}", poseFileName, lineNumber, problem);
        }
        poseRows.push_back(std::move(row));
        if (poseRows.size() > kMaxPoseRows) {
            error = fmt::format("the pose file {} has more than {} rows", file.string(), kMaxPoseRows);
            return false;
        }
    }
    if (poseRows.empty()) {
        error = fmt::format("the pose file {} has no rows", file.string());
        return false;
    }
    // With 80 rows for 100 frames, rows 0 to 79 are used as they are and frames 80 to 99 repeat
    // row 79. The flag keeps PoseFor from saying it again.
    if (frameCount > poseRows.size()) {
        Log::Warning("[Recording] {} has {} poses for {} frames: the last pose holds from frame {} on", poseFileName,
                     poseRows.size(), frameCount, poseRows.size());
        warnedShortPoses = true;
    }
    return true;
}

// For a video the file's own duration comes before its frame count divided by the rate, and
// maxFrames caps both: a limit of 300 frames at 30 fps gives 10 s at most, even if the file is
// longer.
double RecordingCameraFeed::Duration() const {
    if (!isVideo) return static_cast<double>(photos.size()) / fps;
    const VideoInfo& info = video.Info();
    const double limit = static_cast<double>(options.videoLimits.maxFrames) / fps;
    if (info.duration > 0) return std::min(info.duration, limit);
    if (info.frames > 0) return std::min(static_cast<double>(info.frames) / fps, limit);
    return std::numeric_limits<double>::infinity();
}

std::optional<CameraFrame> RecordingCameraFeed::FrameAt(double time, std::string& error) {
    error.clear();
    std::uint64_t index = 0;
    if (!FrameClock{fps}.IndexAt(time, index, error)) return std::nullopt;
    // At 30 fps the times 0.11 and 0.12 both fall in frame 3; the second request is answered from
    // here without decoding.
    if (lastFrame && lastFrame->index == index) return lastFrame;
    if (!isVideo && index >= photos.size()) return std::nullopt;

    CameraFrame frame;
    frame.index = index;
    frame.time = FrameClock{fps}.TimeOf(index);
    frame.intrinsics = intrinsics;
    if (!PoseFor(index, frame.pose, error)) return std::nullopt;
    Image image;
    if (!(isVideo ? VideoFrameAt(index, image, error) : PhotoFrame(index, image, error))) return std::nullopt;
    frame.image = std::make_shared<const Image>(std::move(image));
    lastFrame = frame;
    return frame;
}

bool RecordingCameraFeed::PoseFor(std::uint64_t index, Pose& pose, std::string& error) {
    if (poseRows.empty()) {
        pose = Pose::Identity();
        return true;
    }
    if (index >= poseRows.size() && !warnedShortPoses) {
        Log::Warning("[Recording] {} has {} poses, the recording goes on: the last pose holds from frame {} on",
                     poseFileName, poseRows.size(), poseRows.size());
        warnedShortPoses = true;
    }
    // Frames past the last row are clamped to it: with 80 rows, frame 95 takes row 79. poseRows is
    // not empty here, so the subtraction cannot wrap.
    const PoseRow& row = poseRows[std::min<std::size_t>(index, poseRows.size() - 1)];
    if (!row.error.empty()) {
        error = fmt::format("frame {} has no pose: {}", index, row.error);
        return false;
    }
    pose = row.pose;
    return true;
}

bool RecordingCameraFeed::PhotoFrame(std::uint64_t index, Image& image, std::string& error) {
    const std::filesystem::path& photo = photos[index];
    DecodedImage decoded = ImageCodec::DecodeFile(photo, PixelFormat::Rgb24, options.photoLimits);
    if (!decoded.image) {
        error = fmt::format("frame {} ({}): {}", index, photo.filename().string(), decoded.error);
        return false;
    }
    if (decoded.image->Width() != intrinsics.width || decoded.image->Height() != intrinsics.height) {
        error = FrameSizeError(index, photo.filename().string(), *decoded.image, intrinsics);
        return false;
    }
    image = std::move(*decoded.image);
    return true;
}

// Has three results: true with ahead filled, true with videoEnded set, or false with an error. The
// decoder's false means the end only while error is empty, so callers pass in an empty one.
bool RecordingCameraFeed::DecodeAhead(std::string& error) {
    VideoFrame next;
    if (video.Next(next, error)) {
        ahead = std::move(next);
        return true;
    }
    if (!error.empty()) return false;
    videoEnded = true;
    return true;
}

// Moves forward until ahead lies beyond the wanted index or the video ends; current is then the
// frame on screen. With frames decoded at 0, 3 and 6, index 4 leaves current at 3 and ahead at 6,
// and shows 3.
bool RecordingCameraFeed::VideoFrameAt(std::uint64_t index, Image& image, std::string& error) {
    const auto wanted = static_cast<std::int64_t>(index);
    // No seek is needed while the wanted index is at or after current: if 12 was answered with
    // frame 10, a request for 11 still finds it there.
    if (current && wanted < current->index) {
        // A step back: from the key frame before it, forward again.
        if (!video.SeekTo(static_cast<double>(index) / fps, error)) return false;
        // Both frames and the end mark belong to the old position and would hide what the decoder
        // delivers from the new one.
        current.reset();
        ahead.reset();
        videoEnded = false;
    }
    for (;;) {
        if (ahead && ahead->index <= wanted) {
            current = std::move(ahead);
            // Moving from an optional leaves it engaged, so without this reset the loop would take
            // the moved-from frame again.
            ahead.reset();
        }
        if (ahead || videoEnded) break;
        if (!DecodeAhead(error)) {
            error = fmt::format("frame {}: {}", index, error);
            return false;
        }
    }
    // Before the video's first frame it shows that frame; after its last, the video has ended.
    const VideoFrame* shown = current ? &*current : (ahead ? &*ahead : nullptr);
    // With the last frame at 99, index 99 still shows it, and 100 returns false with error left
    // empty, which is the end.
    if (!shown || (videoEnded && !ahead && wanted > shown->index)) return false;
    image = shown->image;
    return true;
}

}  // namespace eng
