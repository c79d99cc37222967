#include "engine/core/AsciiText.h"

namespace eng {

namespace {
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = Lower(c);
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = Upper(c);
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view TrimAscii(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsAsciiSpace(text[start])) ++start;
    return TrimAsciiEnd(text.substr(start));
}

std::string_view TrimAsciiEnd(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsAsciiSpace(text[end - 1])) --end;
    return text.substr(0, end);
}

}  // namespace eng

namespace eng {

std::string LogSafe(std::string_view text, std::size_t maxBytes) {
    std::size_t keep = text.size();
    if (keep > maxBytes) {
        keep = maxBytes;
        // Back up to the start of a UTF-8 sequence so that no character is cut in half.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    }
    std::string out;
    out.reserve(keep + 16);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < keep; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (keep < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace eng
