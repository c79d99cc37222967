#pragma once
// Text helpers for protocol and file-format text: header names, URL schemes, file extensions,
// keys. They know ASCII only and leave every other byte (UTF-8 included) as it is; text shown to
// people is cased and compared by the localization's rules instead. For prefixes and suffixes use
// std::string_view's starts_with and ends_with.

#include <cstddef>
#include <string>
#include <string_view>

namespace eng {

// ' ', '\t', '\n', '\r', '\f' and '\v'.
constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Without the ASCII white space at both ends / at the end.
std::string_view TrimAscii(std::string_view text);
std::string_view TrimAsciiEnd(std::string_view text);

}  // namespace eng

namespace eng {

// Outside text (a code, a link, a server's answer) made safe for one log line: control characters,
// bytes that are not UTF-8 and the characters that can hide or reorder what a line shows (C1
// controls, bidirectional overrides, line separators) are escaped ("\n", "\x1b", "\u202e"), and a
// text longer than `maxBytes` is cut on a character boundary with "... (N bytes)" after it.
std::string LogSafe(std::string_view text, std::size_t maxBytes = 200);

}  // namespace eng
