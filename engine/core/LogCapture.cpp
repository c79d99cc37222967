/*
 * Collects log lines in memory and answers questions about them. Install puts a small forwarder
 * into the log and hands the caller the capture itself; a logged line goes from the forwarder
 * through Write into one list, in order of arrival. The queries all scan that list from the front,
 * and unless their name says otherwise they match the whole text exactly.
 */
#include "engine/core/LogCapture.h"

#include <algorithm>

namespace eng {

namespace {
// The log holds this forwarder, not the capture, so the capture leaves the log with its last user.
class ForwardingSink final : public LogSink {
public:
    void Write(LogLevel level, std::string_view text) override {
        // The lock keeps the capture alive for the length of this call. Once the last handle is
        // gone it yields null and the line is dropped.
        if (auto capture = target.lock()) capture->Write(level, text);
    }
    std::weak_ptr<LogCapture> target;
};
}  // namespace

std::shared_ptr<LogCapture> LogCapture::Install() {
    auto forwarder = std::make_shared<ForwardingSink>();
    std::weak_ptr<LogSink> weakForwarder = forwarder;  // weak both ways: no cycle
    // The constructor is private and the clean-up needs a custom deleter, so make_shared cannot be
    // used here. The deleter takes the forwarder out of the log before it frees the capture.
    std::shared_ptr<LogCapture> capture(new LogCapture(), [weakForwarder](LogCapture* c) {
        if (auto f = weakForwarder.lock()) Log::RemoveSink(f);
        delete c;
    });
    // Set before AddSink, so that the first line the log passes on already finds its capture.
    forwarder->target = capture;
    Log::AddSink(forwarder);
    return capture;
}

LogCapture::~LogCapture() = default;

void LogCapture::Write(LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); }

std::vector<std::string> LogCapture::Texts() const {
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(l.text);
    return out;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& l : lines)
        if (l.level == level) out.push_back(l.text);
    return out;
}

bool LogCapture::Contains(std::string_view text) const { return IndexOf(text) >= 0; }

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.level == level && l.text == text; });
}

bool LogCapture::ContainsSubstring(std::string_view part) const {
    // An empty part is found in every text, so it gives true as soon as one line was captured.
    return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.text.find(part) != std::string::npos; });
}

int LogCapture::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; }));
}

int LogCapture::IndexOf(std::string_view text, int from) const {
    // A negative start counts as 0, and a start past the end skips the loop and gives -1. With the
    // lines a, b, a, a search for a from 1 passes b and returns 2.
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<size_t>(i)].text == text) return i;
    return -1;
}

}  // namespace eng
