#pragma once
// Whole-file writes that either replace the file completely or leave the old one: the bytes go to
// a temporary file beside the target, are flushed to disk, and the temporary file is renamed over
// the target. Missing parent folders are made. The file has its mode from the first byte on, so a
// key written with owner-only access is never readable by others, not even half-written.
//
//   std::string error;
//   if (!eng::AtomicFile::Write(dir / "key.pem", pem, &error, eng::AtomicFile::kOwnerOnly)) ...

#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

class AtomicFile {
public:
    static constexpr std::filesystem::perms kShared = std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read;
    static constexpr std::filesystem::perms kOwnerOnly =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

    // Flushed: the bytes are on the disk before the rename (kept files: favourites, keys).
    // NotFlushed: the rename still replaces the file whole, but after a power loss the new file
    // may be empty or torn; for caches that check what they read and fetch it again.
    enum class Durability { Flushed, NotFlushed };

    // False on failure, with the reason in `error` when given; the target is then unchanged.
    static bool Write(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr,
                      std::filesystem::perms mode = kShared, Durability durability = Durability::Flushed);
};

}  // namespace eng
