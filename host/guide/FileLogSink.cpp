/*
 * Writes log messages to a file that this sink owns and closes on destruction.
 */
#include "host/guide/FileLogSink.h"

namespace guidehost {

std::shared_ptr<FileLogSink> FileLogSink::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return nullptr;
    return std::shared_ptr<FileLogSink>(new FileLogSink(file));
}

FileLogSink::~FileLogSink() { std::fclose(file); }

void FileLogSink::Write(eng::LogLevel level, std::string_view text) {
    std::fprintf(file, "[%s] %.*s\n", eng::LogLevelName(level).data(), static_cast<int>(text.size()), text.data());
    // Flushed after each message, so lines already written survive a crash of the process.
    std::fflush(file);
}

}  // namespace guidehost
