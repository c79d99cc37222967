#pragma once
// The on-device cache of downloaded bundles. A bundle is kept as
//
//   <folder>/<SHA-256 of its name>-<first 16 digits of its own SHA-256>.bundle
//
// so no text from a server ever becomes a file name, and a new build of a bundle (another hash)
// never mixes with the old one. A download is written as "<file>.part", checked against the
// catalog's size and SHA-256, and only then renamed into place; older builds of the same bundle
// are removed then. A cached file whose size is wrong or that does not open as a bundle is
// deleted, so the next request fetches it again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/BundleArchive.h"
#include "engine/content/ContentCatalog.h"

namespace eng {

class BundleCache {
public:
    explicit BundleCache(std::filesystem::path folder = {}) : folder(std::move(folder)) {}

    const std::filesystem::path& Folder() const { return folder; }
    bool Enabled() const { return !folder.empty(); }

    std::filesystem::path PathFor(const CatalogBundle& bundle) const;
    // The bundle is on the device with the catalog's size.
    bool Has(const CatalogBundle& bundle) const;
    // Checks `bytes` against the catalog and stores them; false with `error` (nothing is left
    // behind) when they do not match or cannot be written.
    bool Store(const CatalogBundle& bundle, std::string_view bytes, std::string& error);
    // The cached bundle opened for reading; a damaged file is deleted and nothing returned.
    std::optional<BundleArchive> Open(const CatalogBundle& bundle, std::string& error);
    // Deletes every cached build of the bundle called `name`; how many files went.
    int Remove(std::string_view name);

private:
    std::string NamePrefix(std::string_view name) const;
    std::filesystem::path folder;
};

}  // namespace eng
