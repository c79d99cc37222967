#pragma once
// What the FFmpeg users of this module share: readable error texts and a quiet library log (our
// errors carry the reasons; FFmpeg's own lines on stderr would only repeat them out of order).

#include <cstdint>
#include <string>

struct AVIOContext;

namespace eng {

// av_strerror's text for an FFmpeg error code.
std::string FfmpegErrorText(int code);
// A custom I/O context's seek: moves `position` in a stream of `size` bytes to where `offset` and
// `whence` (SEEK_SET, SEEK_CUR, SEEK_END) say and returns it; AVSEEK_SIZE asks for the size. A
// place before the start (or past the end, unless `mayGrow`, as a file being written may) is a
// negative FFmpeg error and leaves `position`.
std::int64_t FfmpegSeek(std::int64_t offset, int whence, std::uint64_t& position, std::uint64_t size, bool mayGrow);

// A custom I/O context (libavformat's AVIOContext) with its buffer, freed together.
class FfmpegCustomIo {
public:
    using ReadWrite = int (*)(void* opaque, std::uint8_t* buffer, int length);
    using Seek = std::int64_t (*)(void* opaque, std::int64_t offset, int whence);

    FfmpegCustomIo() = default;
    ~FfmpegCustomIo();
    FfmpegCustomIo(const FfmpegCustomIo&) = delete;
    FfmpegCustomIo& operator=(const FfmpegCustomIo&) = delete;

    // False when out of memory. A reading context gets `read`, a writing one `write`.
    bool Open(void* opaque, ReadWrite read, ReadWrite write, Seek seek);
    AVIOContext* Context() const { return context; }

private:
    AVIOContext* context = nullptr;
};
// Sets FFmpeg's log level to fatal errors only, once per process.
void QuietFfmpegLog();

}  // namespace eng
