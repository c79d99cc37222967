#pragma once
// A content bundle opened in place: an uncompressed POSIX ustar archive (BUNDLES.md) whose index
// of entries is read once, and whose entries are read by offset from the file as they are asked
// for. Nothing is unpacked to disk and the file is never read whole to get one entry.
//
//   std::string error;
//   auto archive = eng::BundleArchive::Open(path, error);
//   if (!archive) eng::Log::Error("[Content] {}", error);
//   auto bytes = archive->Read("ar/root.json", error);
//
// A bundle is outside input: every header is checked (checksum, magic, octal fields, bounds) and
// only regular files and folders are accepted. A leading "./" (as `tar -C dir .` writes names) is
// dropped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct BundleEntry {
    std::string name;            // "ar/root.json"
    std::uint64_t offset = 0;    // of the first data byte in the bundle file
    std::uint64_t size = 0;
};

class BundleArchive {
public:
    static constexpr std::size_t kBlock = 512;
    static constexpr std::size_t kMaxEntries = 100000;
    static constexpr std::size_t kMaxNameLength = 255;  // ustar: 155 of prefix, "/", 100 of name
    // One entry read into memory at most; a larger one is read in pieces or refused.
    static constexpr std::size_t kMaxReadBytes = std::size_t{512} * 1024 * 1024;

    // The archive at `path`, or null with `error` set.
    static std::unique_ptr<BundleArchive> Open(const std::filesystem::path& path, std::string& error);
    ~BundleArchive();
    BundleArchive(const BundleArchive&) = delete;
    BundleArchive& operator=(const BundleArchive&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::uint64_t FileSize() const { return fileSize; }
    // The regular files, in archive order.
    const std::vector<BundleEntry>& Entries() const { return entries; }
    std::vector<std::string> Names() const;
    const BundleEntry* Find(std::string_view name) const;

    // Reads `out.size()` bytes of `entry` from `offset` within it; false when that reaches past
    // the entry or the file cannot be read.
    bool Read(const BundleEntry& entry, std::uint64_t offset, std::span<std::uint8_t> out) const;
    // The whole entry `name` when it holds at most `maxBytes`; nothing with `error` otherwise.
    std::optional<std::string> Read(std::string_view name, std::string& error,
                                    std::size_t maxBytes = kMaxReadBytes) const;

    // An entry name as a bundle may hold it: relative, "/"-separated, no empty, "." or ".."
    // segment, no "\" and no control characters.
    static bool IsSafeEntryName(std::string_view name);

private:
    BundleArchive() = default;
    bool ReadIndex(std::string& error);

    std::filesystem::path path;
    int fd = -1;
    std::uint64_t fileSize = 0;
    std::vector<BundleEntry> entries;
    std::map<std::string, std::size_t, std::less<>> byName;
};

}  // namespace eng
