#pragma once
// A content bundle: an uncompressed ustar archive (as `tar --format=ustar` writes it), read in
// place. Opening reads only the 512-byte headers to index the entries; an entry's bytes are read
// from its offset when asked for, so one asset never loads the whole bundle.
//
//   std::string error;
//   auto bundle = eng::BundleArchive::Open(path, error);
//   if (bundle) auto bytes = bundle->Read("ar/root.json", error);
//
// Only regular files and folders are accepted: links, devices and the GNU or pax extensions make
// the bundle damaged, as do a bad header checksum, an entry past the end of the file, a path that
// is absolute or climbs out ("..") and a name listed twice. A leading "./" is dropped from names.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class BundleArchive {
public:
    static constexpr std::size_t kMaxEntries = 100000;
    // One entry read into memory at most (pictures, clips); larger ones are refused.
    static constexpr std::uint64_t kMaxReadBytes = std::uint64_t{512} * 1024 * 1024;

    struct Entry {
        std::uint64_t offset = 0;  // of the entry's first byte in the file
        std::uint64_t size = 0;
    };

    static std::optional<BundleArchive> Open(const std::filesystem::path& file, std::string& error);

    const std::filesystem::path& File() const { return file; }
    const Entry* Find(std::string_view name) const;
    std::vector<std::string> Names() const;
    // The bytes of one entry, or nothing with `error` set.
    std::optional<std::string> Read(std::string_view name, std::string& error) const;

private:
    std::filesystem::path file;
    std::map<std::string, Entry, std::less<>> entries;
};

}  // namespace eng
