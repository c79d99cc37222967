#pragma once
// Writes a bundle as an uncompressed ustar archive that eng::BundleArchive (and any tar) reads.
// The output depends only on the names and bytes given: entries in the order added, times,
// owners and modes fixed, so the same content always gives the same bundle.

#include <string>
#include <string_view>

namespace content_pack {

class UstarWriter {
public:
    // Adds a regular file. False with `error` when the name does not fit a ustar header (at most
    // 100 bytes after a split at a "/" into a prefix of at most 155).
    bool Add(std::string_view name, std::string_view bytes, std::string& error);
    // The archive with its end marker.
    std::string Finish() const;

private:
    std::string data;
};

}  // namespace content_pack
