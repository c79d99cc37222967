/*
 * Splits request text at "/", tests each piece against the character list and appends it to the
 * root, giving up at the first piece that fails.
 */
#include "host/museum-server/SafePath.h"

namespace museum {

namespace {
constexpr std::size_t kMaxComponentLength = 255;
constexpr std::size_t kMaxComponents = 16;

bool IsAllowedChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == ' ' || c == '-';
}
}  // namespace

bool SafePath::IsSafeComponent(std::string_view component) {
    if (component.empty() || component.size() > kMaxComponentLength || component.front() == '.') {
        return false;
    }
    for (char c : component) {
        if (!IsAllowedChar(c)) return false;
    }
    return true;
}

std::optional<std::filesystem::path> SafePath::Resolve(const std::filesystem::path& root,
                                                       std::string_view relative) {
    std::filesystem::path result = root;
    std::size_t count = 0;
    std::size_t start = 0;
    // The loop also runs at start == size, so a trailing slash yields an empty last component and
    // is refused: in "a/" the second pass starts at 2 and finds nothing. "a/b" ends with start at
    // 4, past its size of 3.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view component = relative.substr(start, end - start);
        if (!IsSafeComponent(component) || ++count > kMaxComponents) return std::nullopt;
        result /= std::string(component);
        start = end + 1;
    }
    return result;
}

}  // namespace museum
