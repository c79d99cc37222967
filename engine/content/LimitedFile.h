#pragma once
// Reads a whole file that must not be larger than a limit (catalogs, bundles fetched from file://
// addresses, content sources), with a reason when it cannot.

#include <cstdint>
#include <filesystem>
#include <string>

namespace eng {

class LimitedFile {
public:
    // False with `error` (what is wrong, without the path) when the file is missing, not a regular
    // file, larger than `maxBytes` or unreadable.
    static bool Read(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& text, std::string& error);
};

}  // namespace eng
