/*
 * Asks statvfs for the free space, taking an empty path as the current directory.
 */
#include "engine/native/DiskSpace.h"

#include <sys/statvfs.h>

namespace eng {

std::optional<std::uint64_t> FileSystemDiskSpace::FreeBytes(const std::string& path) const {
    struct statvfs info {};
    if (::statvfs(path.empty() ? "." : path.c_str(), &info) != 0) return std::nullopt;
    // Both factors are widened first, so the product is computed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace eng
