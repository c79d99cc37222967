#pragma once
// Small text helpers of the QR code parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace QRHarbor {

class Helpers {
public:
    // The last "/"-separated piece that is not empty or white space; the first piece when all are.
    // "https://site/exhibits/A12/" clears to "A12"; a text without "/" clears to itself.
    static std::string GetClearContent(std::string_view originalContent);

    // A code's text (or any text from outside) made safe for one log line: control characters and
    // bytes that are not UTF-8 are escaped ("\n", "\x1b"), and a text longer than `maxBytes` is cut
    // at a character boundary and ends in "... (N bytes)".
    static constexpr std::size_t kLogTextBytes = 120;
    static std::string ForLog(std::string_view text, std::size_t maxBytes = kLogTextBytes);
};

}  // namespace QRHarbor
