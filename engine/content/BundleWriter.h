#pragma once
// Writes a content bundle (BUNDLES.md): a POSIX ustar archive whose headers hold nothing of the
// machine it was made on (time 0, owner 0, mode 0644), so the same entries in the same order give
// the same bytes. The SHA-256 and size of the result are computed while writing.
//
//   eng::BundleWriter writer;
//   if (!writer.Begin(path, error) || !writer.AddFile("ar/root.json", source, error) ||
//       !writer.Finish(error)) ...
//   catalogBundle.sha256 = writer.Sha256Hex();

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/content/Sha256.h"

namespace eng {

class BundleWriter {
public:
    // ustar size fields hold 11 octal digits.
    static constexpr std::uint64_t kMaxEntryBytes = (std::uint64_t{1} << 33) - 1;

    BundleWriter();
    ~BundleWriter();
    BundleWriter(const BundleWriter&) = delete;
    BundleWriter& operator=(const BundleWriter&) = delete;

    bool Begin(const std::filesystem::path& target, std::string& error);
    bool AddBytes(std::string_view name, std::string_view bytes, std::string& error);
    // Copies the file `source` in pieces.
    bool AddFile(std::string_view name, const std::filesystem::path& source, std::string& error);
    // A file entry of `size` bytes whose content `fill` writes in pieces (large test bundles).
    bool AddGenerated(std::string_view name, std::uint64_t size,
                      const std::function<void(std::uint64_t offset, std::span<std::uint8_t> out)>& fill,
                      std::string& error);
    // The end-of-archive blocks; flushes and closes the file.
    bool Finish(std::string& error);

    std::uint64_t Size() const { return written; }
    const std::string& Sha256Hex() const { return digest; }

private:
    bool Header(std::string_view name, std::uint64_t size, std::string& error);
    bool Write(const void* data, std::size_t length, std::string& error);
    bool Pad(std::uint64_t size, std::string& error);

    std::FILE* file = nullptr;
    std::filesystem::path target;
    Sha256 hash;
    std::uint64_t written = 0;
    std::string digest;
};

}  // namespace eng
