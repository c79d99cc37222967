/*
 * Reduces a code's text to its last meaningful path piece.
 */
#include "app/qr/Helpers.h"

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
    // Searches from the end: "a/ /" splits into "a", " " and "", and gives "a". White space is
    // trimmed only for the test, not in the result.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        if (!eng::TrimAscii(*it).empty()) return std::string(*it);
    // Safe on empty input, because the loop above pushes at least one piece.
    return std::string(pieces.front());
}

}  // namespace QRHarbor
