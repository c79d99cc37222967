#pragma once
// What the FFmpeg users of this module share: readable error texts and a quiet library log (our
// errors carry the reasons; FFmpeg's own lines on stderr would only repeat them out of order).

#include <string>

namespace eng {

// av_strerror's text for an FFmpeg error code.
std::string FfmpegErrorText(int code);
// Sets FFmpeg's log level to fatal errors only, once per process.
void QuietFfmpegLog();

}  // namespace eng
