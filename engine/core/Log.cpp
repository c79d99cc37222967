/*
 * Plain and formatted messages both end in Write, which loops over one shared list of sinks.
 * Formatted ones become text once, before the loop. The list takes no lock, so calls must not
 * overlap across threads.
 */
#include "engine/core/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace eng {

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

// Built on first use, so other static initialisers can already add sinks.
std::vector<std::shared_ptr<LogSink>>& Log::Sinks() {
    static std::vector<std::shared_ptr<LogSink>> sinks;
    return sinks;
}

void Log::Write(LogLevel level, std::string_view text) {
    // A sink may add or remove sinks while writing; iterate over a copy.
    auto sinks = Sinks();
    // The copied pointers also keep a sink alive if it removes itself here.
    for (auto& sink : sinks) sink->Write(level, text);
}

void Log::WriteFormatted(LogLevel level, fmt::string_view format, fmt::format_args args) {
    if (Sinks().empty()) return;
    Write(level, fmt::vformat(format, args));
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { Sinks().push_back(std::move(sink)); }

// Compares pointers and drops every entry of a sink added twice.
void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& sinks = Sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

void Log::ClearSinks() { Sinks().clear(); }

StreamLogSink::StreamLogSink(std::FILE* streamIn, LogLevel minimumIn) : stream(streamIn), minimum(minimumIn) {}

void StreamLogSink::Write(LogLevel level, std::string_view text) {
    if (static_cast<int>(level) < static_cast<int>(minimum)) return;
    // The text need not end in a null, so its length is passed as the precision.
    std::fprintf(stream, "[%s] %.*s\n", LogLevelName(level).data(), static_cast<int>(text.size()), text.data());
    std::fflush(stream);
}

}  // namespace eng
