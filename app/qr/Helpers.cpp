#include "app/qr/Helpers.h"

#include <fmt/format.h>

#include <vector>

#include "engine/core/AsciiText.h"

namespace QRHarbor {

std::string Helpers::GetClearContent(std::string_view originalContent) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = originalContent.find('/', start);
        pieces.push_back(originalContent.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        if (!eng::TrimAscii(*it).empty()) return std::string(*it);
    return std::string(pieces.front());
}

namespace {

// The length of the well-formed UTF-8 sequence at `i` (a character of 2 to 4 bytes), 0 if none.
std::size_t Utf8Sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0;  // overlong, surrogate or beyond U+10FFFF
    return n;
}

char32_t CodePoint(std::string_view seq) {
    const auto b = static_cast<unsigned char>(seq[0]);
    char32_t cp = seq.size() == 2 ? (b & 0x1F) : seq.size() == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(seq[k]) & 0x3F);
    return cp;
}

// C1 controls, line and paragraph separators, and the bidirectional overrides, which can hide or
// reorder what a log line shows.
bool Invisible(char32_t cp) {
    return (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}

}  // namespace

std::string Helpers::ForLog(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && i < maxBytes) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const std::size_t n = Utf8Sequence(text, i);
            if (n == 0) {
                out += fmt::format("\\x{:02x}", u);
                ++i;
                continue;
            }
            if (i + n > maxBytes) break;  // a character is not split
            if (const char32_t cp = CodePoint(text.substr(i, n)); Invisible(cp))
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
            else
                out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (u < 0x20 || u == 0x7F) out += fmt::format("\\x{:02x}", u);
                else out += c;
        }
        ++i;
    }
    if (i < text.size()) out += fmt::format("... ({} bytes)", text.size());
    return out;
}

}  // namespace QRHarbor
