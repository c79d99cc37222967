/*
 * Opens a video from a path or through a reader callback and hands out its frames one by one as
 * RGB images. Both ways of opening build a private state and pass it to Finish, which picks the
 * stream, checks it and opens the codec; the state is kept only when all of that worked, so a
 * failed open leaves the decoder closed. Next feeds packets until the codec yields a frame, then
 * numbers, converts and turns it. SeekTo moves the same demuxer and empties the codec, so Next
 * goes on from the new place.
 */
#include "engine/media/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "engine/media/FfmpegSupport.h"

namespace eng {

namespace {

// The quarter turns clockwise that the stream's display matrix asks for, as FFmpeg's own tools
// read it.
int DisplayRotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    // av_display_rotation_get counts counterclockwise, hence the minus.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A matrix that cannot be inverted gives NaN, for which lround has no defined result.
    if (!std::isfinite(degrees)) return 0;
    const long quarter = std::lround(degrees / 90.0);
    // Brings negative turns into 0 to 3: -90 degrees is quarter -1, which becomes 3 and so 270. An
    // odd angle goes to the nearest quarter, 88 to 90.
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// `in` turned clockwise by `degrees` (0, 90, 180 or 270).
Image Turned(const Image& in, int degrees) {
    const int w = in.Width(), h = in.Height();
    Image out(degrees % 180 ? h : w, degrees % 180 ? w : h, PixelFormat::Rgb24);
    for (int y = 0; y < out.Height(); ++y) {
        uint8_t* row = out.Row(y);
        for (int x = 0; x < out.Width(); ++x) {
            // Looks up the source of each target pixel. A 3x2 picture turned by 90 becomes 2x3,
            // and its (0, 0) comes from (0, 1), the lower left corner.
            const int sx = degrees == 90 ? y : degrees == 180 ? w - 1 - x : w - 1 - y;
            const int sy = degrees == 90 ? h - 1 - x : degrees == 180 ? h - 1 - y : x;
            std::copy_n(in.Row(sy) + 3 * sx, 3, row + 3 * x);
        }
    }
    return out;
}

// The encoded stream as libavformat reads it: by offset through the reader.
struct VideoInput {
    std::uint64_t size = 0;
    VideoDecoder::Reader read;
    std::uint64_t position = 0;

    static int Read(void* opaque, uint8_t* buffer, int length) {
        auto& in = *static_cast<VideoInput*>(opaque);
        if (in.position >= in.size) return AVERROR_EOF;
        // The reader has to fill the whole span, so the request is cut to what is left: at 90 of
        // 100 bytes, a request for 64 reads 10.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(length), in.size - in.position));
        if (!in.read(in.position, std::span<std::uint8_t>(buffer, n))) return AVERROR(EIO);
        in.position += n;
        return static_cast<int>(n);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& in = *static_cast<VideoInput*>(opaque);
        return FfmpegSeek(offset, whence, in.position, in.size, false);
    }
};

}  // namespace

struct VideoDecoder::State {
    // Declared first, so that they go after the format context that reads through them.
    std::unique_ptr<VideoInput> input;
    std::unique_ptr<FfmpegCustomIo> io;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{0, 1};
    std::int64_t startPts = 0;
    std::int64_t decoded = 0;  // for frames without a time stamp
    bool flushing = false;
    int codedWidth = 0;  // the frames' size in the file, before the rotation
    int codedHeight = 0;
    VideoInfo info;
    VideoLimits limits;

    // Runs for half-built states too, when an open fails: the members not reached are null, which
    // these functions accept. avformat_close_input leaves a custom I/O context alone; `io` frees
    // it afterwards.
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Defined here, where State is complete, because unique_ptr needs the whole type to delete it.
VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;

bool VideoDecoder::IsOpen() const { return state != nullptr; }

const VideoInfo& VideoDecoder::Info() const {
    // Gives callers something to refer to while no video is open. A reference taken from an open
    // video dies with its state, for example at the next Open.
    static const VideoInfo none;
    return state ? state->info : none;
}

bool VideoDecoder::Open(const std::filesystem::path& file, const VideoLimits& limits, std::string& error) {
    // Closes the current video first, so a failure below does not leave the old one in place.
    state.reset();
    QuietFfmpegLog();
    std::error_code code;
    const std::uintmax_t bytes = std::filesystem::file_size(file, code);
    if (code) {
        error = fmt::format("cannot read {}: {}", file.string(), code.message());
        return false;
    }
    if (bytes > limits.maxFileBytes) {
        error = fmt::format("{} is larger than {} bytes", file.string(), limits.maxFileBytes);
        return false;
    }
    auto s = std::make_unique<State>();
    s->limits = limits;
    int result = avformat_open_input(&s->format, file.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = fmt::format("{} is no video FFmpeg can read: {}", file.string(), FfmpegErrorText(result));
        return false;
    }
    return Finish(std::move(s), file.string(), error);
}

bool VideoDecoder::Open(std::uint64_t size, Reader read, const std::string& name, const VideoLimits& limits,
                        std::string& error) {
    state.reset();
    QuietFfmpegLog();
    if (size == 0 || !read) {
        error = fmt::format("{} is empty", name);
        return false;
    }
    if (size > limits.maxFileBytes) {
        error = fmt::format("{} is larger than {} bytes", name, limits.maxFileBytes);
        return false;
    }
    auto s = std::make_unique<State>();
    s->limits = limits;
    s->input = std::make_unique<VideoInput>();
    s->input->size = size;
    s->input->read = std::move(read);
    s->io = std::make_unique<FfmpegCustomIo>();
    // The context is made by hand so that `pb` can be set before avformat_open_input, which then
    // reads through it instead of opening a file.
    s->format = avformat_alloc_context();
    if (!s->format || !s->io->Open(s->input.get(), &VideoInput::Read, nullptr, &VideoInput::Seek)) {
        error = "out of memory for the video's reader";
        return false;
    }
    s->format->pb = s->io->Context();
    // On failure avformat_open_input frees the context (not the custom reader).
    int result = avformat_open_input(&s->format, nullptr, nullptr, nullptr);
    if (result < 0) {
        error = fmt::format("{} is no video FFmpeg can read: {}", name, FfmpegErrorText(result));
        return false;
    }
    return Finish(std::move(s), name, error);
}

// Expects an opened format context and the limits in `s`, and owns `s`: each early return destroys
// it and closes the container with it.
bool VideoDecoder::Finish(std::unique_ptr<State> s, const std::string& name, std::string& error) {
    const std::string& file = name;
    const VideoLimits& limits = s->limits;
    int result = avformat_find_stream_info(s->format, nullptr);
    if (result < 0) {
        error = fmt::format("{} is no video FFmpeg can read: {}", file, FfmpegErrorText(result));
        return false;
    }
    s->stream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->stream < 0) {
        error = fmt::format("{} has no video stream", file);
        return false;
    }
    AVStream* stream = s->format->streams[s->stream];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0) {
        error = fmt::format("{}: the video has no frame size", file);
        return false;
    }
    if (parameters->width > limits.maxWidth || parameters->height > limits.maxHeight) {
        error = fmt::format("{}: the video's frames are {}x{}, larger than the limit of {}x{}", file,
                            parameters->width, parameters->height, limits.maxWidth, limits.maxHeight);
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) {
        error = fmt::format("{}: no decoder for the video's codec {}", file,
                            avcodec_get_name(parameters->codec_id));
        return false;
    }
    s->codec = avcodec_alloc_context3(decoder);
    if (!s->codec || avcodec_parameters_to_context(s->codec, parameters) < 0) {
        error = fmt::format("{}: cannot set up the {} decoder", file, decoder->name);
        return false;
    }
    s->codec->thread_count = 1;
    result = avcodec_open2(s->codec, decoder, nullptr);
    if (result < 0) {
        error =
            fmt::format("{}: cannot open the {} decoder: {}", file, decoder->name, FfmpegErrorText(result));
        return false;
    }
    const AVRational rate = av_guess_frame_rate(s->format, stream, nullptr);
    s->info.fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    // Next multiplies and divides by the rate, so it cannot be 0. A rate of 30000/1001 gives about
    // 29.97; an unknown one gives 0 and is turned down here.
    if (!(s->info.fps > 0 && s->info.fps <= 1000)) {
        error = fmt::format("{}: the video has no usable frame rate", file);
        return false;
    }
    s->timeBase = stream->time_base;
    // Time stamps need not begin at 0; Next subtracts this value and SeekTo adds it back.
    s->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    s->codedWidth = parameters->width;
    s->codedHeight = parameters->height;
    s->info.rotation = DisplayRotation(stream);
    // A turn of 90 or 270 swaps the sides: 1920x1080 with a rotation of 90 is shown as 1080x1920.
    s->info.width = s->info.rotation % 180 ? parameters->height : parameters->width;
    s->info.height = s->info.rotation % 180 ? parameters->width : parameters->height;
    s->info.codec = avcodec_get_name(parameters->codec_id);
    s->info.frames = stream->nb_frames > 0 ? stream->nb_frames : 0;
    // The stream counts its length in its own time base, 153600 ticks of 1/15360 s being 10 s; the
    // container, asked second, counts in microseconds (AV_TIME_BASE). With neither, the duration
    // stays 0.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        s->info.duration = stream->duration * av_q2d(s->timeBase);
    else if (s->format->duration != AV_NOPTS_VALUE && s->format->duration > 0)
        s->info.duration = s->format->duration / double(AV_TIME_BASE);
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame) {
        error = "out of memory for the video's frames";
        return false;
    }
    state = std::move(s);
    return true;
}

bool VideoDecoder::Next(VideoFrame& out, std::string& error) {
    error.clear();
    if (!state) {
        error = "no video is open";
        return false;
    }
    State& s = *state;
    for (;;) {
        // Asks for a frame before feeding a packet, since one packet can yield several frames or
        // none, and a codec that reports EAGAIN here will take the next packet.
        int result = avcodec_receive_frame(s.codec, s.frame);
        if (result == AVERROR_EOF) return false;
        if (result == 0) break;
        if (result != AVERROR(EAGAIN)) {
            error = fmt::format("the video does not decode: {}", FfmpegErrorText(result));
            return false;
        }
        if (s.flushing) return false;
        result = av_read_frame(s.format, s.packet);
        if (result == AVERROR_EOF) {
            s.flushing = true;
            // The null packet starts the drain: frames the codec held back for reordering come
            // out, then AVERROR_EOF ends the loop.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (result < 0) {
            error = fmt::format("the video cannot be read on: {}", FfmpegErrorText(result));
            return false;
        }
        // Packets of other streams, such as sound, are dropped; `result` then keeps
        // av_read_frame's value, which is not negative here.
        if (s.packet->stream_index == s.stream) result = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            error = fmt::format("the video does not decode: {}", FfmpegErrorText(result));
            return false;
        }
    }

    const std::int64_t pts = s.frame->best_effort_timestamp;
    // With a time base of 1/15360 and 30 fps, a frame 1024 ticks after the start gets 1024 / 15360
    // * 30 = 2. The index follows time, not a count, so a variable frame rate can skip or repeat
    // one.
    out.index = pts != AV_NOPTS_VALUE
                    ? std::llround(static_cast<double>(pts - s.startPts) * av_q2d(s.timeBase) * s.info.fps)
                    : s.decoded;
    ++s.decoded;
    // Looks to the caller like the end of the video, with `error` empty. `out` already has its new
    // index by now, so it is a whole frame only when Next returns true.
    if (out.index >= s.limits.maxFrames) {
        av_frame_unref(s.frame);
        return false;
    }
    out.time = static_cast<double>(out.index) / s.info.fps;
    const int w = s.frame->width, h = s.frame->height;
    // Finish saw only the size the container declares; this is the frame's real one, checked
    // before the image is allocated.
    if (w <= 0 || h <= 0 || w > s.limits.maxWidth || h > s.limits.maxHeight) {
        error = fmt::format("frame {} is {}x{}, outside the limit of {}x{}", out.index, w, h, s.limits.maxWidth,
                            s.limits.maxHeight);
        av_frame_unref(s.frame);
        return false;
    }
    // A stream may change its frame size; every frame comes out at the size the file started with.
    s.scaler = sws_getCachedContext(s.scaler, w, h, static_cast<AVPixelFormat>(s.frame->format), s.codedWidth,
                                    s.codedHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // sws_getCachedContext keeps the scaler while size and format stay the same, else frees it and
    // makes a new one, so writing over the pointer leaks nothing.
    if (!s.scaler) {
        error = fmt::format("frame {} has a pixel format that cannot be turned into RGB", out.index);
        av_frame_unref(s.frame);
        return false;
    }
    out.image = Image(s.codedWidth, s.codedHeight, PixelFormat::Rgb24);
    uint8_t* planes[4] = {out.image.Row(0), nullptr, nullptr, nullptr};
    // RGB24 is packed, so only the first plane is used, and the step between rows comes from the
    // image itself.
    const int strides[4] = {static_cast<int>(out.image.RowBytes()), 0, 0, 0};
    sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, h, planes, strides);
    av_frame_unref(s.frame);
    // Turning comes last because the scaler works in the file's own orientation; only now does the
    // image have the size in VideoInfo.
    if (s.info.rotation != 0) out.image = Turned(out.image, s.info.rotation);
    return true;
}

bool VideoDecoder::SeekTo(double time, std::string& error) {
    if (!state) {
        error = "no video is open";
        return false;
    }
    State& s = *state;
    // Times below 0 count as 0. With a time base of 1/15360, 2.5 s is 38400 ticks after the start.
    const auto target = s.startPts + static_cast<std::int64_t>(std::floor(std::max(0.0, time) / av_q2d(s.timeBase)));
    const int result = av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        error = fmt::format("the video cannot seek to {} s: {}", time, FfmpegErrorText(result));
        return false;
    }
    // Drops the reference frames and pending pictures of the old place and ends a drain: without
    // it, a codec that had reached the end would go on returning AVERROR_EOF after the seek.
    avcodec_flush_buffers(s.codec);
    // Left set, this would make Next stop at the codec's first EAGAIN instead of reading packets
    // again.
    s.flushing = false;
    s.decoded = 0;
    return true;
}

}  // namespace eng
