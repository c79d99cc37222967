#pragma once
// The engine log: three levels and any number of sinks. Every line goes to every sink in the order
// they were added. The log is process-wide and used from the main thread; worker threads hand
// their messages back to the main thread instead of logging directly.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Sinks are shared so that a test's capture can outlive or precede the engine.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();

private:
    static std::vector<std::shared_ptr<LogSink>>& Sinks();
};

// Writes "[level] text" lines to a stream (stderr by default), with an optional minimum level.
class StreamLogSink final : public LogSink {
public:
    explicit StreamLogSink(std::FILE* stream = stderr, LogLevel minimum = LogLevel::Info);
    void Write(LogLevel level, std::string_view text) override;

private:
    std::FILE* stream;
    LogLevel minimum;
};

}  // namespace eng
