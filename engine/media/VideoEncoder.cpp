/*
 * Encodes RGB pictures into a video file through FFmpeg. Open builds the container, encoder,
 * stream, reusable frame and colour converter in a State, and keeps it only if every step
 * succeeds. Write converts one picture into the shared frame, numbers it and sends it to the
 * encoder, after which Drain moves the finished packets into the container. Finish flushes the
 * encoder, writes the trailer and drops the State, so another video needs a new Open.
 */
#include "engine/media/VideoEncoder.h"

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "engine/media/FfmpegSupport.h"

namespace eng {

// Owns every FFmpeg object of one open video. The pointers start null, so a State abandoned
// halfway through Open can still be destroyed.
struct VideoEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool headerWritten = false;
    bool finished = false;
    std::int64_t next = 0;

    // The trailer goes first because it needs the container and its output still open. It is
    // written only after a header, and not again once Finish has done so. The output is closed
    // before the format context that holds it is freed, and formats flagged AVFMT_NOFILE have none
    // to close.
    ~State() {
        if (headerWritten && !finished) av_write_trailer(format);
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_free_context(format);
    }

    // Hands every packet the encoder has ready to the container.
    bool Drain(std::string& error) {
        for (;;) {
            // EAGAIN means the encoder wants another frame before it gives more, EOF that a flush
            // is complete. Both end the loop as success.
            int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) {
                error = fmt::format("the encoder failed: {}", FfmpegErrorText(result));
                return false;
            }
            // Every frame lasts one frame: MP4 drops a last sample that lasts no time.
            if (packet->duration <= 0) packet->duration = 1;
            // The encoder counts in frames while the container may use another unit. At 30 fps
            // with a stream time base of 1/1000, timestamp 3 becomes 100 and the duration 1
            // becomes 33, which is why the duration is set before this.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            result = av_interleaved_write_frame(format, packet);
            if (result < 0) {
                error = fmt::format("cannot write the video: {}", FfmpegErrorText(result));
                return false;
            }
        }
    }
};

VideoEncoder::VideoEncoder() = default;
// Defined here, where State is complete, because the unique_ptr cannot delete a type that is only
// declared.
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::Open(const std::filesystem::path& file, int width, int height, int fps,
                        const std::string& encoderName, std::string& error, int displayRotation) {
    // A previous video is closed first, even if this Open then fails.
    state.reset();
    QuietFfmpegLog();
    if (width <= 0 || height <= 0 || fps <= 0) {
        error = "the video needs a positive size and frame rate";
        return false;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
    if (!encoder) {
        error = fmt::format("FFmpeg has no encoder \"{}\"", encoderName);
        return false;
    }
    // Built in a local pointer: each early return below destroys what exists so far and leaves
    // `state` null, so Write and Finish report that no video is open.
    auto s = std::make_unique<State>();
    if (avformat_alloc_output_context2(&s->format, nullptr, nullptr, file.c_str()) < 0 || !s->format) {
        error = fmt::format("no video container for the name {}", file.string());
        return false;
    }
    s->stream = avformat_new_stream(s->format, nullptr);
    s->codec = avcodec_alloc_context3(encoder);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->stream || !s->codec || !s->frame || !s->packet) {
        error = "out of memory for the video encoder";
        return false;
    }
    s->codec->width = width;
    s->codec->height = height;
    // One tick is one frame, which lets Write use a plain counter as the timestamp.
    s->codec->time_base = {1, fps};
    s->codec->framerate = {fps, 1};
    s->codec->gop_size = 12;
    s->codec->thread_count = 1;
    s->codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Takes the encoder's first listed format, but YUV420P wherever it appears in the list.
    // Without a list the YUV420P set above stands.
    if (encoder->pix_fmts) {
        s->codec->pix_fmt = encoder->pix_fmts[0];
        for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == AV_PIX_FMT_YUV420P) s->codec->pix_fmt = *f;
        }
    }
    // Such containers keep the codec's setup data in their own header, not in the packets. The
    // flag must be set before the encoder is opened to have effect.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) s->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(s->codec, encoder, nullptr);
    if (result < 0) {
        error = fmt::format("cannot open the {} encoder: {}", encoderName, FfmpegErrorText(result));
        return false;
    }
    avcodec_parameters_from_context(s->stream->codecpar, s->codec);
    // Only a request: writing the header may choose another time base, so Drain reads the stream's
    // value for each packet.
    s->stream->time_base = s->codec->time_base;
    // Whole turns need no matrix. The side data has to be on the stream before the header is
    // written, since the header carries it.
    if (displayRotation % 360 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(s->stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix) {
            error = "out of memory for the video's display matrix";
            return false;
        }
        // Read back as FFmpeg's tools do (clockwise = -av_display_rotation_get), this is the turn asked.
        av_display_rotation_set(matrix, displayRotation);
    }
    if (!(s->format->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&s->format->pb, file.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) {
            error = fmt::format("cannot write {}: {}", file.string(), FfmpegErrorText(result));
            return false;
        }
    }
    result = avformat_write_header(s->format, nullptr);
    if (result < 0) {
        error = fmt::format("cannot write the header of {}: {}", file.string(), FfmpegErrorText(result));
        return false;
    }
    // From here on the destructor owes the file a trailer, also when one of the steps below fails.
    s->headerWritten = true;
    s->frame->format = s->codec->pix_fmt;
    s->frame->width = width;
    s->frame->height = height;
    // The buffer is sized from the format, width and height set just above.
    if (av_frame_get_buffer(s->frame, 0) < 0) {
        error = "out of memory for the video's frames";
        return false;
    }
    // Both sizes are equal, so this converts the pixel format and never scales.
    s->scaler = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, s->codec->pix_fmt, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (!s->scaler) {
        error = "cannot convert RGB to the encoder's pixel format";
        return false;
    }
    state = std::move(s);
    return true;
}

bool VideoEncoder::Write(const Image& image, std::string& error) {
    if (!state || state->finished) {
        error = "no video is open for writing";
        return false;
    }
    State& s = *state;
    if (image.Format() != PixelFormat::Rgb24 || image.Width() != s.codec->width || image.Height() != s.codec->height) {
        error = fmt::format("a frame must be Rgb24 of {}x{}", s.codec->width, s.codec->height);
        return false;
    }
    // The encoder may still hold a reference to the buffer of the previous frame. This gives the
    // frame a buffer of its own in that case, so the new picture cannot overwrite one not yet
    // encoded.
    int result = av_frame_make_writable(s.frame);
    if (result < 0) {
        error = fmt::format("the encoder's frame is not writable: {}", FfmpegErrorText(result));
        return false;
    }
    // Rgb24 is packed, so only the first plane and its stride are used.
    const uint8_t* planes[4] = {image.Row(0), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.RowBytes()), 0, 0, 0};
    sws_scale(s.scaler, planes, strides, 0, image.Height(), s.frame->data, s.frame->linesize);
    // Counts from 0 in ticks of 1/fps: at 30 fps, frame 45 appears at 1.5 seconds.
    s.frame->pts = s.next++;
    result = avcodec_send_frame(s.codec, s.frame);
    if (result < 0) {
        error = fmt::format("the encoder refused a frame: {}", FfmpegErrorText(result));
        return false;
    }
    return s.Drain(error);
}

bool VideoEncoder::Finish(std::string& error) {
    if (!state || state->finished) {
        error = "no video is open for writing";
        return false;
    }
    State& s = *state;
    // A null frame starts the flush, after which Drain collects the delayed packets until EOF.
    avcodec_send_frame(s.codec, nullptr);
    const bool drained = s.Drain(error);
    // Set before the State is dropped, so its destructor does not write a second trailer.
    s.finished = true;
    const int result = av_write_trailer(s.format);
    // An error from Drain came first and is kept; the trailer's is reported only when draining
    // succeeded.
    if (drained && result < 0) error = fmt::format("cannot finish the video: {}", FfmpegErrorText(result));
    const bool ok = drained && result >= 0;
    state.reset();
    return ok;
}

}  // namespace eng
