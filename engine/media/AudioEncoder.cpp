/*
 * Turns a clip into the bytes of an audio file held in memory. Blocks of samples go through
 * swresample, which gives them the encoder's sample format, then through the codec and the muxer,
 * whose writes land in a growing string. One state object owns the FFmpeg handles, so an early
 * return at a failed step frees what was made so far. The order matters: the codec opens before
 * its parameters are copied to the stream, the header precedes the first packet, and the codec is
 * drained before the trailer.
 */
#include "engine/media/AudioEncoder.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "engine/media/FfmpegSupport.h"

namespace eng {

namespace {


struct Output {
    std::string bytes;
    std::size_t position = 0;

    static int Write(void* opaque, uint8_t* data, int length) {
        auto& out = *static_cast<Output*>(opaque);
        const auto n = static_cast<std::size_t>(length);
        // A muxer may go back to fill in a header, so the string grows only when a write passes
        // its end: 4 bytes at position 4 of a 100-byte file replace bytes 4 to 7. After a seek
        // past the end, resize fills the gap with zeros.
        if (out.position + n > out.bytes.size()) out.bytes.resize(out.position + n);
        std::memcpy(out.bytes.data() + out.position, data, n);
        out.position += n;
        return length;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& out = *static_cast<Output*>(opaque);
        return FfmpegSeek(offset, whence, out.position, out.bytes.size(), true);
    }
};

// Owns the FFmpeg objects of one encode. Those not made yet are null, which the free functions
// accept. `io` outlives the destructor's body, so the format context goes before the I/O context
// it points to.
struct EncoderState {
    FfmpegCustomIo io;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~EncoderState() {
        swr_free(&resampler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_free_context(format);
    }
};

struct FormatInfo {
    const char* muxer;
    const char* encoder;
};

FormatInfo InfoOf(AudioFileFormat format) {
    switch (format) {
        case AudioFileFormat::OggVorbis: return {"ogg", "libvorbis"};
        case AudioFileFormat::Mp3: return {"mp3", "libmp3lame"};
        case AudioFileFormat::Flac: return {"flac", "flac"};
        case AudioFileFormat::Wav: return {"wav", "pcm_s16le"};
    }
    return {"wav", "pcm_s16le"};
}

// Sends `frame` (null: the end) and writes every packet the encoder gives back.
bool Drain(EncoderState& s, AVStream* stream, const AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(s.codec, frame);
    if (code < 0) {
        error = fmt::format("the encoder refuses the samples: {}", FfmpegErrorText(code));
        return false;
    }
    for (;;) {
        code = avcodec_receive_packet(s.codec, s.packet);
        // EAGAIN means the encoder wants more samples, EOF that it has given its last packet after
        // the null frame. Emptying it on each call keeps the next avcodec_send_frame from being
        // turned down with EAGAIN.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = fmt::format("the samples do not encode: {}", FfmpegErrorText(code));
            return false;
        }
        // avformat_write_header may have given the stream another time base than the codec's: 1152
        // ticks of 1/48000 s would become 24 ticks of 1/1000 s.
        av_packet_rescale_ts(s.packet, s.codec->time_base, stream->time_base);
        s.packet->stream_index = stream->index;
        // Takes over the packet's reference and leaves the packet blank, so the loop can use it
        // again without an unref.
        code = av_interleaved_write_frame(s.format, s.packet);
        if (code < 0) {
            error = fmt::format("the packets cannot be written: {}", FfmpegErrorText(code));
            return false;
        }
    }
}

}  // namespace

std::optional<std::string> AudioEncoder::Encode(const AudioClip& clip, AudioFileFormat fileFormat,
                                                const AudioEncodeSettings& settings, std::string& error) {
    if (clip.channels < 1 || clip.frequency < 1 || clip.FrameCount() == 0) {
        error = "the clip has no samples to encode";
        return std::nullopt;
    }
    QuietFfmpegLog();
    const FormatInfo info = InfoOf(fileFormat);
    const AVCodec* encoder = avcodec_find_encoder_by_name(info.encoder);
    if (!encoder) {
        error = fmt::format("this FFmpeg has no {} encoder", info.encoder);
        return std::nullopt;
    }
    EncoderState s;
    Output output;
    if (avformat_alloc_output_context2(&s.format, nullptr, info.muxer, nullptr) < 0 || !s.format) {
        error = fmt::format("this FFmpeg cannot write {} files", info.muxer);
        return std::nullopt;
    }
    if (!s.io.Open(&output, nullptr, &Output::Write, &Output::Seek)) {
        error = "out of memory for the encoder";
        return std::nullopt;
    }
    s.format->pb = s.io.Context();
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    s.codec = avcodec_alloc_context3(encoder);
    if (!s.codec) {
        error = "out of memory for the encoder";
        return std::nullopt;
    }
    av_channel_layout_default(&s.codec->ch_layout, clip.channels);
    s.codec->sample_rate = clip.frequency;
    s.codec->time_base = AVRational{1, clip.frequency};
    s.codec->thread_count = 1;
    s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    // Takes the encoder's first listed format, unless the list also has S16, the clip's own
    // format.
    s.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (encoder->sample_fmts) {
        for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16) s.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    }
    if (fileFormat == AudioFileFormat::OggVorbis) {
        s.codec->flags |= AV_CODEC_FLAG_QSCALE;
        // libavcodec wants the quality in lambda units, FF_QP2LAMBDA (118) to a step: 3 becomes
        // 354.
        s.codec->global_quality = static_cast<int>(std::clamp(settings.vorbisQuality, -1.0f, 10.0f) * FF_QP2LAMBDA);
    } else if (fileFormat == AudioFileFormat::Mp3) {
        s.codec->bit_rate = settings.mp3Bitrate;
    }
    // Has to be set before avcodec_open2: the encoder then puts its headers in extradata, which
    // avcodec_parameters_from_context copies to the stream for the muxer.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(s.codec, encoder, nullptr);
    if (code < 0) {
        error = fmt::format("cannot open the {} encoder: {}", info.encoder, FfmpegErrorText(code));
        return std::nullopt;
    }
    AVStream* stream = avformat_new_stream(s.format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, s.codec) < 0) {
        error = "cannot add the audio stream";
        return std::nullopt;
    }
    stream->time_base = s.codec->time_base;
    code = avformat_write_header(s.format, nullptr);
    if (code < 0) {
        error = fmt::format("cannot write the {} header: {}", info.muxer, FfmpegErrorText(code));
        return std::nullopt;
    }
    // Layout and rate are the same on both sides, so only the sample format changes and
    // swr_convert gives back as many frames as it gets.
    code = swr_alloc_set_opts2(&s.resampler, &s.codec->ch_layout, s.codec->sample_fmt, clip.frequency,
                               &s.codec->ch_layout, AV_SAMPLE_FMT_S16, clip.frequency, 0, nullptr);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (code < 0 || swr_init(s.resampler) < 0 || !s.frame || !s.packet) {
        error = "cannot set up the sample conversion for the encoder";
        return std::nullopt;
    }
    // A frame size of 0 means the encoder takes blocks of any length, as PCM does. Otherwise only
    // the last block may be shorter: 2500 frames at 1152 go as 1152, 1152 and 196.
    const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
    const std::size_t total = clip.FrameCount();
    for (std::size_t at = 0; at < total; at += static_cast<std::size_t>(frameSize)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frameSize), total - at));
        // Unref resets the fields too, so they are set again for each block. The buffer is also
        // requested anew, because the encoder may still hold a reference to the last one.
        av_frame_unref(s.frame);
        s.frame->nb_samples = n;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = clip.frequency;
        av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
        if (av_frame_get_buffer(s.frame, 0) < 0) {
            error = "out of memory for the encoder's frames";
            return std::nullopt;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(clip.samples.data() + at * static_cast<std::size_t>(clip.channels));
        if (swr_convert(s.resampler, s.frame->extended_data, n, &in, n) != n) {
            error = "the samples cannot be converted for the encoder";
            return std::nullopt;
        }
        // The codec's time base is 1/frequency, so the index of the block's first frame serves as
        // its time stamp.
        s.frame->pts = static_cast<int64_t>(at);
        if (!Drain(s, stream, s.frame, error)) return std::nullopt;
    }
    if (!Drain(s, stream, nullptr, error)) return std::nullopt;
    code = av_write_trailer(s.format);
    if (code < 0) {
        error = fmt::format("cannot finish the {} file: {}", info.muxer, FfmpegErrorText(code));
        return std::nullopt;
    }
    avio_flush(s.io.Context());
    return std::move(output.bytes);
}

}  // namespace eng
