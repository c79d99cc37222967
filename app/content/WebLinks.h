#pragma once
// The rule for text that leaves the app as a link. Codes, database records and deep links are
// data: only absolute http and https links are opened, an address without a scheme is taken as
// https, and everything else is refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class WebLinks {
public:
    static constexpr std::size_t kMaxLinkBytes = 2048;

    // The absolute http(s) link `text` stands for: unchanged with an http or https scheme (any
    // letter case), "https://" + text without a scheme (a host, optionally with a port and a
    // path). None for another scheme, an empty host, white space or control characters, or more
    // than kMaxLinkBytes.
    static std::optional<std::string> ToWebLink(std::string_view text);
    // A byte below 0x20 or 0x7f.
    static bool HasControlCharacters(std::string_view text);
};
