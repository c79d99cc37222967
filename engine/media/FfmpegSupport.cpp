/*
 * Connects FFmpeg to the encoders and decoders: error texts, the arithmetic of seeking, an I/O
 * context that routes libavformat's reads and writes to callbacks, and the log level.
 */
#include "engine/media/FfmpegSupport.h"

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/log.h>
}

namespace eng {

std::string FfmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return text;
}

std::int64_t FfmpegSeek(std::int64_t offset, int whence, std::uint64_t& position, std::uint64_t size, bool mayGrow) {
    const auto length = static_cast<std::int64_t>(size);
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return length;
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<std::int64_t>(position) + offset; break;
        case SEEK_END: target = length + offset; break;
        default: return AVERROR(EINVAL);
    }
    // With 100 bytes and position 40, SEEK_CUR by -50 gives -10 and fails; SEEK_END by 20 gives
    // 120, which passes only with `mayGrow`.
    if (target < 0 || (!mayGrow && target > length)) return AVERROR(EINVAL);
    position = static_cast<std::uint64_t>(target);
    return target;
}

FfmpegCustomIo::~FfmpegCustomIo() {
    // Frees the buffer through the context, because libavformat may have replaced the one Open
    // allocated; avio_context_free does not free it.
    if (context) av_freep(&context->buffer);
    avio_context_free(&context);
}

bool FfmpegCustomIo::Open(void* opaque, ReadWrite read, ReadWrite write, Seek seek) {
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer) context = avio_alloc_context(buffer, kBufferBytes, write ? 1 : 0, opaque, read, write, seek);
    // Without a context nothing else owns the buffer; av_free accepts null when the buffer itself
    // was what failed.
    if (!context) av_free(buffer);
    return context != nullptr;
}

void QuietFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

}  // namespace eng
