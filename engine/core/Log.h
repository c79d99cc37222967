#pragma once
// The engine log: three levels and any number of sinks. Every line goes to every sink in the order
// they were added. The log is process-wide and used from the main thread; worker threads hand
// their messages back to the main thread instead of logging directly.
//
// A message with values is a format string, checked when it compiles; one text alone is printed as
// it stands, braces and all, so a text from outside never becomes a format:
//
//   eng::Log::Warning("[FCD] Cannot load {} from {}", key, url);
//   eng::Log::Error(response.error);
//
// Braces meant as text are written "{{" and "}}" in a format. `{}` prints a double in its shortest
// form ("1.5"); where a line has always shown std::to_string's six decimals, use "{:.6f}". A path
// goes in as path.string(): fmt would print it quoted.

#include <fmt/core.h>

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

    // Only with at least one value: a single argument always takes the plain overloads above.
    template <class Arg, class... Args>
    static void Info(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        WriteFormatted(LogLevel::Info, format, fmt::make_format_args(arg, args...));
    }
    template <class Arg, class... Args>
    static void Warning(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        WriteFormatted(LogLevel::Warning, format, fmt::make_format_args(arg, args...));
    }
    template <class Arg, class... Args>
    static void Error(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        WriteFormatted(LogLevel::Error, format, fmt::make_format_args(arg, args...));
    }
    template <class Arg, class... Args>
    static void Write(LogLevel level, fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        WriteFormatted(level, format, fmt::make_format_args(arg, args...));
    }

    // Sinks are shared so that a test's capture can outlive or precede the engine.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    static void ClearSinks();

private:
    static void WriteFormatted(LogLevel level, fmt::string_view format, fmt::format_args args);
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
