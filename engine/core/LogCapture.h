#pragma once
// A log sink that keeps every line, for tests that pin the exact texts the app logs.
//
//   auto capture = eng::LogCapture::Install();
//   ...
//   EXPECT_TRUE(capture->Contains(eng::LogLevel::Error, "[HUB] QRManager is null!"));

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace eng {

struct LogLine {
    LogLevel level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class LogCapture final : public LogSink, public std::enable_shared_from_this<LogCapture> {
public:
    // Adds a new capture to the log; it is removed again when the returned handle is released.
    static std::shared_ptr<LogCapture> Install();
    ~LogCapture() override;

    void Write(LogLevel level, std::string_view text) override;

    const std::vector<LogLine>& Lines() const { return lines; }
    std::vector<std::string> Texts() const;
    std::vector<std::string> Texts(LogLevel level) const;
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    bool ContainsSubstring(std::string_view part) const;
    int Count(std::string_view text) const;
    // Index of the first line with exactly this text at or after `from`, or -1.
    int IndexOf(std::string_view text, int from = 0) const;
    void Clear() { lines.clear(); }

private:
    LogCapture() = default;
    std::vector<LogLine> lines;
};

}  // namespace eng
