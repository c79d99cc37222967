/*
 * Writes a whole file by filling a temporary one next to the target and renaming it over the
 * target as the last step. Each failure after the temporary file is open removes it again and
 * reports the system's reason, so the target keeps its old content.
 */
#include "engine/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

bool AtomicFile::Write(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                       std::filesystem::perms mode, Durability durability) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    // A bare name such as "a.txt" has no parent folder, so there is nothing to create.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail("cannot create " + target.parent_path().string() + ": " + ec.message());

    auto temp = target;
    temp += ".tmp-" + std::to_string(::getpid());
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::mask);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, bits);
    if (fd < 0) return fail(std::string("cannot open a temporary file: ") + std::strerror(errno));
    // The mode asked for, whatever the umask.
    if (::fchmod(fd, bits) != 0) {
        // Copied before close and unlink, which may change errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot set the file's mode: " + why);
    }

    const char* data = bytes.data();
    size_t left = bytes.size();
    // write may take only part of the bytes: with 10 left and 4 taken, the next round offers the
    // last 6. Empty input skips the loop and yields an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("cannot write: " + why);
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if ((durability == Durability::Flushed && ::fsync(fd) != 0) || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail("cannot flush: " + why);
    }
    // Both names are in one folder and so on one file system, which rename needs.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail("cannot rename into place: " + why);
    }
    return true;
}

}  // namespace eng
