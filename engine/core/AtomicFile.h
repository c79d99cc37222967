#pragma once
// Whole-file writes that either replace the file completely or leave the old one: the bytes go to
// a temporary file beside the target, are flushed to disk, and the temporary file is renamed over
// the target. Missing parent folders are made.

#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

class AtomicFile {
public:
    // False on failure, with the reason in `error` when given; the target is then unchanged.
    static bool Write(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);
};

}  // namespace eng
