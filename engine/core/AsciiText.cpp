/*
 * Changes case, compares and trims text by ASCII rules, independent of the locale, and makes text
 * printable on one log line. LogSafe walks the input once: Utf8Sequence measures a multi-byte
 * character, CodePoint decodes it and Invisible decides whether it is shown or escaped through
 * Hex.
 */
#include "engine/core/AsciiText.h"

namespace eng {

namespace {
// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters stay intact.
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
    // Changing ASCII case keeps the length, so different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The result is a view into `text` and lives no longer than its characters; text of spaces alone
// gives an empty view.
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

namespace {

// "\\x1b", "\\u202e": `digits` lower-case hexadecimal digits after the prefix.
std::string Hex(const char* prefix, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(prefix);
    // Takes four bits at a time from the top, keeping leading zeros: 0x1b with 2 digits uses
    // shifts 4 and 0 and gives "1b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
    return out;
}

// The length of the well-formed UTF-8 sequence at `i` (a character of 2 to 4 bytes), 0 if none.
std::size_t Utf8Sequence(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the reads below
    // in bounds.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    // For some lead bytes the second byte has a narrower range: ED A0 80 has the right shape but
    // would encode the surrogate U+D800.
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0;  // overlong, surrogate or beyond U+10FFFF
    return n;
}

// Expects a sequence that Utf8Sequence accepted. E2 80 AE starts as 0x2, becomes 0x80 and ends as
// 0x202E, a bidirectional override.
char32_t CodePoint(std::string_view seq) {
    const auto b = static_cast<unsigned char>(seq[0]);
    char32_t cp = seq.size() == 2 ? (b & 0x1F) : seq.size() == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(seq[k]) & 0x3F);
    return cp;
}

// C1 controls, line and paragraph separators, and the bidirectional overrides, which can hide or
// reorder what a log line shows.
bool Invisible(char32_t cp) {
    // The listed values all fit in 16 bits, so LogSafe can write them with four digits.
    return (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0xFEFF;
}

}  // namespace

std::string LogSafe(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::size_t i = 0;
    // `maxBytes` limits the input read, not the output, which escapes can make longer.
    while (i < text.size() && i < maxBytes) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const std::size_t n = Utf8Sequence(text, i);
            if (n == 0) {
                out += Hex("\\x", u, 2);
                ++i;
                continue;
            }
            // With a limit of 5, "abcd" followed by a two-byte character stops at 4 and gives
            // "abcd... (6 bytes)".
            if (i + n > maxBytes) break;  // a character is not split
            if (const char32_t cp = CodePoint(text.substr(i, n)); Invisible(cp))
                out += Hex("\\u", static_cast<unsigned>(cp), 4);
            else
                out.append(text.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Doubled, so that a backslash and an "n" in the input cannot be mistaken for an
            // escaped line break.
            case '\\': out += "\\\\"; break;
            default:
                if (u < 0x20 || u == 0x7F) out += Hex("\\x", u, 2);
                else out += c;
        }
        ++i;
    }
    // Reached with input left over only when the limit stopped the loop; the number is the full
    // input size.
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace eng
