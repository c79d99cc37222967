#include "engine/content/BundleCache.h"

#include <fstream>
#include <system_error>

#include "engine/content/Sha256.h"
#include "engine/core/Log.h"

namespace eng {

namespace fs = std::filesystem;

std::string BundleCache::NamePrefix(std::string_view name) const { return Sha256::Hex(name) + "-"; }

fs::path BundleCache::PathFor(const CatalogBundle& bundle) const {
    return folder / (NamePrefix(bundle.name) + bundle.sha256.substr(0, 16) + ".bundle");
}

bool BundleCache::Has(const CatalogBundle& bundle) const {
    if (!Enabled()) return false;
    std::error_code ec;
    auto path = PathFor(bundle);
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bundle.sizeBytes && !ec;
}

bool BundleCache::Store(const CatalogBundle& bundle, std::string_view bytes, std::string& error) {
    if (!Enabled()) {
        error = "there is no cache folder";
        return false;
    }
    if (bytes.size() != bundle.sizeBytes) {
        error = "the download has " + std::to_string(bytes.size()) + " bytes, the catalog says " +
                std::to_string(bundle.sizeBytes);
        return false;
    }
    if (Sha256::Hex(bytes) != bundle.sha256) {
        error = "the download does not match the catalog's SHA-256";
        return false;
    }
    fs::path target = PathFor(bundle);
    fs::path part = target;
    part += ".part";
    std::error_code ec;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(part, ec);
            error = "the bundle cannot be written to " + part.string();
            return false;
        }
    }
    if (fs::file_size(part, ec) != bundle.sizeBytes || ec) {
        fs::remove(part, ec);
        error = "the bundle was not written whole";
        return false;
    }
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        error = "the bundle cannot be moved into place: " + ec.message();
        return false;
    }
    // Older builds of the same bundle are of no use any more.
    const std::string prefix = NamePrefix(bundle.name);
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::string file = item.path().filename().string();
        if (file.rfind(prefix, 0) == 0 && item.path() != target) fs::remove(item.path(), ec);
    }
    return true;
}

std::optional<BundleArchive> BundleCache::Open(const CatalogBundle& bundle, std::string& error) {
    fs::path path = PathFor(bundle);
    std::error_code ec;
    if (!Has(bundle)) {
        if (fs::exists(path, ec)) {
            Log::Warning("[Content] The cached bundle " + bundle.name + " has the wrong size and is discarded");
            fs::remove(path, ec);
        }
        error = "the bundle " + bundle.name + " is not in the cache";
        return std::nullopt;
    }
    auto archive = BundleArchive::Open(path, error);
    if (!archive) {
        Log::Warning("[Content] The cached bundle " + bundle.name + " is damaged and is discarded: " + error);
        fs::remove(path, ec);
        error = "the cached bundle " + bundle.name + " was damaged: " + error;
    }
    return archive;
}

int BundleCache::Remove(std::string_view name) {
    if (!Enabled()) return 0;
    const std::string prefix = NamePrefix(name);
    int removed = 0;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (item.path().filename().string().rfind(prefix, 0) != 0) continue;
        if (fs::remove(item.path(), ec)) ++removed;
    }
    return removed;
}

}  // namespace eng
