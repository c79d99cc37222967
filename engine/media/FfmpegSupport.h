#pragma once
// What the FFmpeg users of this module share: readable error texts and a quiet library log (our
// errors carry the reasons; FFmpeg's own lines on stderr would only repeat them out of order).

#include <cstdint>
#include <string>

namespace eng {

// av_strerror's text for an FFmpeg error code.
std::string FfmpegErrorText(int code);
// Where a custom I/O context's seek callback goes: the position `offset` and `whence` (SEEK_SET,
// SEEK_CUR, SEEK_END; AVSEEK_SIZE asks for the size) name, from `position` in a stream of `size`
// bytes; a negative FFmpeg error for a place before the start (or past the end, unless
// `mayGrow`, as a file being written may).
std::int64_t FfmpegSeekTarget(std::int64_t offset, int whence, std::int64_t position, std::int64_t size, bool mayGrow);
// Sets FFmpeg's log level to fatal errors only, once per process.
void QuietFfmpegLog();

}  // namespace eng
