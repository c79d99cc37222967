/*
 * Checks a file's kind and size before allocating memory, then reads it in one go; `text` is
 * meaningful only when Read returns true.
 */
#include "engine/content/LimitedFile.h"

#include <fstream>
#include <system_error>

namespace eng {

namespace fs = std::filesystem;

bool LimitedFile::Read(const fs::path& path, std::uintmax_t maxBytes, std::string& text, std::string& error) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        error = "the file does not exist";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = "it is not a regular file";
        return false;
    }
    auto size = fs::file_size(path, ec);
    if (ec) {
        error = "its size cannot be read: " + ec.message();
        return false;
    }
    if (size > maxBytes) {
        error = "the file is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(static_cast<std::size_t>(size), '\0');
    // Fewer bytes than measured make the read fail, so a file that shrank meanwhile is refused; an
    // empty file succeeds with empty text.
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}


}  // namespace eng
