#pragma once
// Small text helpers of the QR code parts.

#include <string>
#include <string_view>

namespace QRHarbor {

class Helpers {
public:
    // The last "/"-separated piece that is not empty or white space; the first piece when all are.
    // "https://site/exhibits/A12/" clears to "A12"; a text without "/" clears to itself.
    static std::string GetClearContent(std::string_view originalContent);
};

}  // namespace QRHarbor
