#pragma once
// Turns path text from a request into a file below a served folder, or refuses it.
//
// Only an allow-list of characters is accepted in each component, and no component may start
// with "." (so neither ".." nor hidden files are reachable). The text never becomes a path
// before it has passed that test.

#include <filesystem>
#include <optional>
#include <string_view>

namespace museum {

class SafePath {
public:
    // Letters, digits, ".", "_", " " and "-", 1 to 255 characters, not starting with ".".
    static bool IsSafeComponent(std::string_view component);

    // `relative` is "/"-separated (already percent-decoded). Returns root/relative when every
    // component is safe and there are at most 16 of them, else nothing. Does not touch the disk.
    static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root,
                                                        std::string_view relative);
};

}  // namespace museum
