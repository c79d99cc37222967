/*
 * Parses dotted version text into three bounded numbers, and prints, packs and compares them. The
 * constructor cuts the text at the dots and hands each piece to Component, which checks the range
 * of what ParseInteger reads. Those ranges are what keeps the packed code in the same order as
 * Compare.
 */
#include "app/foundation/Version.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Tools {

namespace {

std::string_view Trim(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// An integer as the platform reads one: surrounding white space and a leading sign allowed.
std::optional<int> ParseInteger(std::string_view text) {
    text = Trim(text);
    // std::from_chars takes a leading minus but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping before the end means stray characters, so "5a" is refused, as is a number too large
    // for int.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int Component(std::string_view text, int max, const char* message) {
    auto value = ParseInteger(text);
    if (!value || *value < 0 || *value > max) throw std::invalid_argument(message);
    return *value;
}

}  // namespace

Version::Version(std::string_view text) {
    // Holds at least one part after the loop: an empty text gives one empty part, which Component
    // refuses.
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        if (parts.size() > 3) break;  // enough to refuse it
        start = dot + 1;
    }
    if (parts.size() > 3) throw std::invalid_argument("Version should have max 3 components");
    major = Component(parts[0], 99, "Version's major should be an integer from 0 to 99");
    if (parts.size() > 1) minor = Component(parts[1], 99, "Version's minor should be an integer from 0 to 99");
    if (parts.size() > 2) patch = Component(parts[2], 9, "Version's patch should be an integer from 0 to 9");
}

std::string Version::ToString() const { return fmt::format("{}.{:02}.{}", major, minor, patch); }

// Minor and patch together stay below 1000, so no field spills into the next: 2.13.4 gives 2000 +
// 130 + 4 = 2134, and the highest code is 99999.
int Version::GetBundleVersionCode() const { return major * 1000 + minor * 10 + patch; }

int Version::Compare(const Version& a, const Version& b) {
    auto sign = [](int d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); };
    if (a.major != b.major) return sign(a.major - b.major);
    if (a.minor != b.minor) return sign(a.minor - b.minor);
    return sign(a.patch - b.patch);
}

}  // namespace Tools
