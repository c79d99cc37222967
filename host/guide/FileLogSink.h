#pragma once
// Appends the app's log to a file, one line per message with its level.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Log.h"

namespace guidehost {

class FileLogSink final : public eng::LogSink {
public:
    static std::shared_ptr<FileLogSink> Open(const std::string& path);
    ~FileLogSink() override;
    void Write(eng::LogLevel level, std::string_view text) override;

private:
    explicit FileLogSink(std::FILE* fileIn) : file(fileIn) {}
    std::FILE* file;
};

}  // namespace guidehost
