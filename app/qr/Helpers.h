#pragma once
// Small text helpers of the QR code parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace QRHarbor {

// How much of a code's text goes into a log line (through eng::LogSafe).
inline constexpr std::size_t kCodeLogBytes = 120;

class Helpers {
public:
    // The last "/"-separated piece that is not empty or white space; the first piece when all are.
    // "https://site/exhibits/A12/" clears to "A12"; a text without "/" clears to itself.
    static std::string GetClearContent(std::string_view originalContent);

};

}  // namespace QRHarbor
