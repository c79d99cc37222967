/*
 * Turns an encoded WAV, Ogg, MP3 or FLAC clip into interleaved 16-bit samples with FFmpeg. Both
 * Decode overloads end in the one that takes a reader: Input feeds its bytes to libavformat, the
 * packets of one audio stream go to the decoder, and AppendFrame converts each frame and adds it
 * to the clip. DecoderState owns the FFmpeg objects during the call. Setup failures and exceeded
 * limits give an error; a stream that breaks off after some sound still gives a clip with
 * warnings. OggEndsWhole and WavData help to find missing ends.
 */
#include "engine/media/AudioDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

// The containers a clip may come in (libavformat's demuxer names).
constexpr const char* kFormats = "wav,ogg,mp3,flac";

bool IsClipCodec(AVCodecID id) {
    static constexpr std::array kCodecs = {AV_CODEC_ID_VORBIS, AV_CODEC_ID_MP3, AV_CODEC_ID_FLAC, AV_CODEC_ID_OPUS};
    // The container whitelist alone is not enough, as an allowed container can carry other codecs.
    if (std::find(kCodecs.begin(), kCodecs.end(), id) != kCodecs.end()) return true;
    // WAV's PCM family: every codec from the first PCM id up to the first ADPCM one.
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// The encoded stream as libavformat reads it: by offset through the reader.
struct Input {
    std::uint64_t size = 0;
    // Borrowed from the caller of Decode, which outlives this object.
    const AudioDecoder::Reader* read = nullptr;
    std::uint64_t position = 0;
    bool failed = false;  // the reader said no: the bytes are not there

    static int Read(void* opaque, uint8_t* buffer, int length) {
        auto& in = *static_cast<Input*>(opaque);
        // libavformat expects the end of data as AVERROR_EOF, not as a read of zero bytes.
        if (in.position >= in.size) return AVERROR_EOF;
        // The last read is shortened to what is left, so the reader is not asked for bytes past
        // size.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(length), in.size - in.position));
        if (!(*in.read)(in.position, std::span<std::uint8_t>(buffer, n))) {
            // libavformat passes on just an error code; the flag lets Decode tell a failing reader
            // from data that is no valid clip.
            in.failed = true;
            return AVERROR(EIO);
        }
        in.position += n;
        return static_cast<int>(n);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& in = *static_cast<Input*>(opaque);
        return FfmpegSeek(offset, whence, in.position, in.size, false);
    }
};

// Frees the FFmpeg objects on every return path of Decode. The free functions accept pointers that
// are still null, so a half-finished setup is fine. The destructor body runs before io is
// destroyed, so the format context is closed while its I/O context still exists.
struct DecoderState {
    FfmpegCustomIo io;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~DecoderState() {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Appends `frame` to `clip` as interleaved 16-bit samples; false with `error` when it cannot.
bool AppendFrame(DecoderState& s, const AVFrame& frame, AudioClip& clip, std::string& error) {
    // Made from the first decoded frame, whose sample format is then known, and kept for the rest
    // of the clip. Decode passes on only frames with the clip's rate and channel count.
    if (!s.resampler) {
        AVChannelLayout layout{};
        // A stream may give a channel count without a usable layout; the default layout for that
        // count stands in.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame.ch_layout) == 0)
            av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame.ch_layout);
        // Layout and rate are the same on both sides, so just the sample format changes, with no
        // mixing or rate conversion.
        const int result = swr_alloc_set_opts2(&s.resampler, &layout, AV_SAMPLE_FMT_S16, frame.sample_rate, &layout,
                                               static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                               nullptr);
        av_channel_layout_uninit(&layout);
        if (result < 0 || swr_init(s.resampler) < 0) {
            error = fmt::format("the samples ({}) cannot be turned into 16-bit PCM",
                                av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format))
                                    ? av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format))
                                    : "unknown format");
            return false;
        }
    }
    const std::size_t at = clip.samples.size();
    // Grows the clip first so that swr_convert writes straight into it: 1024 frames of 2 channels
    // add 2048 samples.
    clip.samples.resize(at + static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(clip.channels));
    auto* out = reinterpret_cast<uint8_t*>(clip.samples.data() + at);
    const int converted = swr_convert(s.resampler, &out, frame.nb_samples,
                                      const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0) {
        clip.samples.resize(at);
        error = fmt::format("the samples cannot be converted: {}", FfmpegErrorText(converted));
        return false;
    }
    // Trims the space reserved above to what was really written.
    clip.samples.resize(at + static_cast<std::size_t>(converted) * static_cast<std::size_t>(clip.channels));
    return true;
}

// Whether an Ogg stream ends the way a whole one does: with a complete page that carries the
// end-of-stream flag. The demuxer reads a stream that lost its end without a complaint.
bool OggEndsWhole(std::uint64_t size, const AudioDecoder::Reader& read) {
    // The largest page Ogg allows: a 27-byte header, 255 table entries and 255 segments of 255
    // bytes, 65307 bytes in all. A tail of this size therefore holds the whole last page.
    constexpr std::uint64_t kMaxPage = 27 + 255 + 255 * 255;
    const std::uint64_t from = size > kMaxPage ? size - kMaxPage : 0;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    if (!read(from, tail)) return false;
    // Searches backwards from the last place where a header fits, and the first match decides. The
    // loop leaves at 0 before the unsigned index could wrap; a tail under 27 bytes ends there at
    // once.
    for (std::size_t at = tail.size() >= 27 ? tail.size() - 27 : 0;; --at) {
        if (tail.size() >= 27 && std::memcmp(tail.data() + at, "OggS", 4) == 0 && tail[at + 4] == 0) {
            const std::size_t segments = tail[at + 26];
            if (at + 27 + segments > tail.size()) return false;
            std::size_t body = 0;
            // The page body is as long as its table entries add up to: entries of 255, 255 and 10
            // mean 520 bytes.
            for (std::size_t i = 0; i < segments; ++i) body += tail[at + 27 + i];
            // The page must end exactly at the end of the file, so both a cut page and trailing
            // bytes count as not whole. Bit 0x04 is the end-of-stream flag.
            return at + 27 + segments + body == tail.size() && (tail[at + 5] & 0x04) != 0;
        }
        if (at == 0) return false;
    }
}

// The bytes a WAV file's "data" chunk says it holds, and where they start; none when the chunks
// before it do not read. The demuxer quietly plays a chunk that reaches past the end as far as
// the file goes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> WavData(std::uint64_t size, const AudioDecoder::Reader& read) {
    // Chunks start after the 12 bytes of "RIFF", the file size and "WAVE".
    std::uint64_t at = 12;
    // The cap on chunks bounds the number of reads when a file is full of tiny ones.
    for (int chunk = 0; chunk < 64 && at + 8 <= size; ++chunk) {
        std::uint8_t head[8];
        if (!read(at, head)) return std::nullopt;
        // Little-endian. The top byte is widened before its shift, which would otherwise reach the
        // sign bit of an int.
        const std::uint64_t length = head[4] | (head[5] << 8) | (head[6] << 16) | (std::uint64_t(head[7]) << 24);
        if (std::memcmp(head, "data", 4) == 0) return std::pair{at + 8, length};
        // Chunks are padded to an even length: 5 bytes of content at offset 12 put the next chunk
        // at 12 + 8 + 5 + 1 = 26.
        at += 8 + length + (length & 1);
    }
    return std::nullopt;
}

}  // namespace

AudioDecodeResult AudioDecoder::Decode(std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits) {
    const Reader read = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
        // Comparing with the remaining size avoids adding offset and length, a sum that could
        // wrap.
        if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
        std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    };
    return Decode(bytes.size(), read, limits);
}

AudioDecodeResult AudioDecoder::Decode(std::uint64_t size, const Reader& read, const AudioDecodeLimits& limits) {
    AudioDecodeResult result;
    // Drops the clip but keeps the codec name found so far, so a caller can still see it beside
    // the error.
    auto fail = [&](std::string why) {
        result.clip.reset();
        result.error = std::move(why);
        return result;
    };
    if (size == 0) return fail("the clip is empty");
    if (size > limits.maxEncodedBytes)
        return fail(fmt::format("the clip is {} bytes, more than the limit of {}", size, limits.maxEncodedBytes));
    QuietFfmpegLog();

    // Declared before the decoder state and so destroyed after it: the I/O context holds a pointer
    // to this object.
    Input input{size, &read};
    DecoderState s;
    s.format = avformat_alloc_context();
    if (!s.io.Open(&input, &Input::Read, nullptr, &Input::Seek) || !s.format)
        return fail("out of memory for the clip's reader");
    s.format->pb = s.io.Context();
    // Tells libavformat that the I/O context is not its own, so closing the input leaves it to
    // s.io.
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Restricts which demuxers probing may choose, whatever the content looks like.
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    int code = avformat_open_input(&s.format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (code < 0) {
        // avformat_open_input frees the context when it fails.
        return fail(input.failed ? "the clip's bytes cannot be read"
                                 : fmt::format("the clip does not read as WAV, Ogg, MP3 or FLAC audio: {}", FfmpegErrorText(code)));
    }
    // Reads ahead into the stream to fill in parameters that the header leaves out, so the checks
    // of channels and rate below come after it.
    code = avformat_find_stream_info(s.format, nullptr);
    if (code < 0) return fail(fmt::format("the clip's streams cannot be read: {}", FfmpegErrorText(code)));
    const int streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return fail("the clip has no audio stream");
    const AVStream* stream = s.format->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    result.codec = avcodec_get_name(parameters->codec_id);
    if (!IsClipCodec(parameters->codec_id))
        return fail(fmt::format("the clip's codec {} is not one of WAV's PCM, Vorbis, MP3 or FLAC", result.codec));
    const int channels = parameters->ch_layout.nb_channels;
    const int rate = parameters->sample_rate;
    if (channels < 1 || channels > limits.maxChannels)
        return fail(fmt::format("the clip has {} channels; 1 to {} play", channels, limits.maxChannels));
    if (rate < 1 || rate > limits.maxSampleRate)
        return fail(fmt::format("the clip's rate is {} Hz; 1 to {} Hz play", rate, limits.maxSampleRate));
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return fail(fmt::format("no decoder for the clip's codec {}", result.codec));
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, parameters) < 0)
        return fail(fmt::format("cannot set up the {} decoder", decoder->name));
    s.codec->thread_count = 1;
    code = avcodec_open2(s.codec, decoder, nullptr);
    if (code < 0) return fail(fmt::format("cannot open the {} decoder: {}", decoder->name, FfmpegErrorText(code)));
    // From here on messages name the decoder that was opened, which can differ from the codec's
    // name.
    result.codec = decoder->name;
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.packet || !s.frame) return fail("out of memory for the clip's samples");

    AudioClip clip;
    clip.channels = channels;
    clip.frequency = rate;
    // The limit in sample frames, whatever the channel count: 10 s at 44100 Hz are 441000.
    const auto maxFrames = static_cast<std::uint64_t>(limits.maxSeconds * rate);
    std::string broken;       // why decoding stopped before the end of the stream
    int damagedPackets = 0;   // packets the decoder refused; the rest still plays
    bool flushing = false;
    // Each round first takes a finished frame and reads a new packet only when the decoder asks
    // for more input. That leaves the decoder room for the packet. At the end of input a null
    // packet makes it release the frames it still holds, until it reports AVERROR_EOF.
    for (;;) {
        code = avcodec_receive_frame(s.codec, s.frame);
        if (code == 0) {
            // A clip has a single rate and channel count, so a change in the middle ends decoding
            // and keeps what came before.
            if (s.frame->sample_rate != rate || s.frame->ch_layout.nb_channels != channels) {
                broken = fmt::format("the stream changes to {} channels at {} Hz", s.frame->ch_layout.nb_channels,
                                     s.frame->sample_rate);
                av_frame_unref(s.frame);
                break;
            }
            std::string why;
            const bool appended = AppendFrame(s, *s.frame, clip, why);
            av_frame_unref(s.frame);
            if (!appended) return fail(why);
            // Counts decoded frames instead of relying on the stated duration, so decoding stops
            // at most one frame past the limit.
            if (clip.FrameCount() > maxFrames)
                return fail(fmt::format("the clip is longer than the limit of {} s", limits.maxSeconds));
            continue;
        }
        if (code == AVERROR_EOF) break;
        if (code != AVERROR(EAGAIN)) {
            broken = fmt::format("the stream does not decode on: {}", FfmpegErrorText(code));
            break;
        }
        // Input has already ended, so a decoder that still asks for more gets none and the loop
        // must stop.
        if (flushing) break;
        code = av_read_frame(s.format, s.packet);
        // A read error is flushed like a normal end, so the audio already inside the decoder is
        // kept; broken remembers the reason.
        if (code < 0) {
            if (code != AVERROR_EOF)
                broken = input.failed ? "the clip's bytes cannot be read on"
                                      : fmt::format("the stream cannot be read on: {}", FfmpegErrorText(code));
            flushing = true;
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == streamIndex) {
            code = avcodec_send_packet(s.codec, s.packet);
            if (code < 0 && code != AVERROR(EAGAIN)) ++damagedPackets;
        }
        av_packet_unref(s.packet);
    }

    const double decoded = clip.Length();
    // Without a single sample there is nothing to play, so this is an error, while a partial clip
    // passes with a warning.
    if (clip.samples.empty()) {
        return fail(broken.empty() ? fmt::format("the {} stream holds no audio", result.codec)
                                   : fmt::format("the {} stream does not decode: {}", result.codec, broken));
    }
    if (!broken.empty()) result.warnings.push_back(fmt::format("cut short after {:.3f} s: {}", decoded, broken));
    if (damagedPackets > 0)
        result.warnings.push_back(fmt::format("{} damaged packets were left out", damagedPackets));
    // What the container says the clip lasts: a file whose end is missing decodes shorter.
    double expected = 0;
    // The stream's duration counts in its own time base: 441000 units of 1/44100 s are 10 s. The
    // container's duration is the fallback, in units of 1/AV_TIME_BASE s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        expected = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        expected = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    // Stated lengths can be slightly off, so the larger of 0.05 s and 1% is allowed: a 10 s clip
    // warns below 9.9 s, a 2 s clip below 1.95 s.
    if (broken.empty() && expected > 0 && decoded < expected - std::max(0.05, expected * 0.01))
        result.warnings.push_back(fmt::format("cut short: {:.3f} s of {:.3f} s decoded", decoded, expected));
    if (broken.empty() && std::strcmp(s.format->iformat->name, "ogg") == 0 && !OggEndsWhole(size, read))
        result.warnings.push_back(fmt::format("cut short after {:.3f} s: the Ogg stream ends without its last page", decoded));
    if (broken.empty() && std::strcmp(s.format->iformat->name, "wav") == 0) {
        const auto data = WavData(size, read);
        // With data at offset 44, a stated length of 1000 and a file of 900 bytes, 1044 exceeds
        // 900 and the warning reports 856 bytes present. A stated length of 0xFFFFFFFF is exempt.
        // The sum is 64-bit, so a large stated length does not wrap.
        if (data && data->second != 0xFFFFFFFFu && data->first + data->second > size)
            result.warnings.push_back(fmt::format("cut short after {:.3f} s: the WAV data chunk holds {} bytes, the file {}",
                                                  decoded, data->second, size - data->first));
    }
    if (decoded < kMinSeconds)
        result.warnings.push_back(fmt::format("only {:.4f} s long, shorter than {} s", decoded, kMinSeconds));
    // The clip reaches the result only here, after the last point that can fail.
    result.clip = std::move(clip);
    return result;
}

}  // namespace eng
