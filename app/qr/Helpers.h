#pragma once
// Small text helpers of the QR code parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace QRHarbor {

// How much of a code's text goes into a log line (through eng::LogSafe).
inline constexpr std::size_t kCodeLogBytes = 120;
// A tracker reports a code's width problem once, for at most this many codes until it is reset.
inline constexpr std::size_t kMaxReportedCodes = 256;

class Helpers {
public:
    // The last "/"-separated piece that is not empty or white space; the first piece when all are.
    // "https://site/exhibits/A12/" clears to "A12"; a text without "/" clears to itself.
    static std::string GetClearContent(std::string_view originalContent);

};

}  // namespace QRHarbor
