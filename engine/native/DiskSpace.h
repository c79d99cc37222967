#pragma once
// The free disk space where the app keeps its data: from the file system (statvfs) on the
// desktop, or a fixed figure a visit scenario or a test scripts.

#include <cstdint>
#include <optional>
#include <string>

namespace eng {

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Bytes free to an unprivileged writer on the file system of `path`; none when unknown.
    virtual std::optional<std::uint64_t> FreeBytes(const std::string& path) const = 0;
};

class FileSystemDiskSpace final : public DiskSpace {
public:
    std::optional<std::uint64_t> FreeBytes(const std::string& path) const override;
};

class FixedDiskSpace final : public DiskSpace {
public:
    explicit FixedDiskSpace(std::uint64_t bytesIn) : bytes(bytesIn) {}
    std::optional<std::uint64_t> FreeBytes(const std::string&) const override { return bytes; }
    void Set(std::uint64_t value) { bytes = value; }

private:
    std::uint64_t bytes;
};

}  // namespace eng
