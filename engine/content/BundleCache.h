#pragma once
// The bundles kept on the device (BUNDLES.md): one folder, one file per bundle version, named
// "<sha256(name)>-<first 16 digits of the bundle's SHA-256>.bundle" so that no server text
// becomes a path. A bundle is written as "<file>.part", checked against the catalog's size and
// SHA-256 and only then renamed, so a cut-short write never looks like a cached bundle.
// A cached file is hashed again the first time it is used in a run; one that fails is deleted and
// counts as not cached.
//
//   eng::BundleCache cache(folder);
//   auto part = cache.BeginWrite(bundle, error);
//   part->Append(bytes, error);
//   part->Commit(error);                     // checks size and hash, renames
//   auto path = cache.Verified(bundle);      // the file to open, or nothing

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/content/BundleArchive.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/Sha256.h"

namespace eng {

class BundleCache {
public:
    static constexpr std::string_view kExtension = ".bundle";
    static constexpr std::string_view kPartExtension = ".part";

    // No folder: nothing is cached (a platform without persistent data).
    BundleCache() = default;
    // Makes the folder (owner only) when it is missing.
    explicit BundleCache(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return folder; }
    bool Enabled() const { return !folder.empty(); }
    static std::string FileName(const CatalogBundle& bundle);
    std::filesystem::path PathFor(const CatalogBundle& bundle) const { return folder / FileName(bundle); }

    // Deletes the ".part" files that a write cut short (the process ended during a download) left.
    // Returns how many there were.
    std::size_t RemoveLeftovers();

    // Present with the catalog's size (no hashing): what download sizes count as cached.
    bool Has(const CatalogBundle& bundle) const;
    // The path of the cached bundle after its size and SHA-256 were found right (hashed once per
    // run); a file that fails is deleted with a warning and nothing is returned.
    std::optional<std::filesystem::path> Verified(const CatalogBundle& bundle);
    // Present and hashed right in this run already: Verified would not read the file.
    bool IsVerified(const CatalogBundle& bundle) const;
    // What is wrong with the file at `path` as `bundle` (empty: nothing). Reads the whole file and
    // touches no state, so a worker thread may run it.
    static std::string Check(const std::filesystem::path& path, const CatalogBundle& bundle);
    // Takes the outcome of Check: the bundle counts as verified, or its file is deleted with a
    // warning. True when it is verified.
    bool Accept(const CatalogBundle& bundle, const std::string& problem);
    // Deletes every cached version of the bundle called `name`; how many files went.
    int Remove(std::string_view name);

    // The cached bundle, verified and opened; a damaged file is deleted and null returned.
    std::unique_ptr<BundleArchive> Open(const CatalogBundle& bundle, std::string& error);

    // A bundle being written. Destroyed without Commit, it deletes its ".part" file.
    class PartFile {
    public:
        ~PartFile();
        PartFile(const PartFile&) = delete;
        PartFile& operator=(const PartFile&) = delete;

        bool Append(std::string_view bytes, std::string& error);
        std::uint64_t Written() const { return written; }
        // Checks the size and SHA-256 against the catalog, closes and renames the file into
        // place; on any failure the ".part" file is deleted. Then Adopt.
        bool Commit(std::string& error);
        // Commit without Adopt: touches only this file, so a writer thread may run it while the
        // main thread owns the cache.
        bool Seal(std::string& error);

    private:
        friend class BundleCache;
        PartFile(BundleCache& cache, CatalogBundle bundle, std::filesystem::path path, int fd);
        void Discard();

        BundleCache& cache;
        CatalogBundle bundle;
        std::filesystem::path path;
        int fd;
        std::uint64_t written = 0;
        Sha256 hash;
    };
    // A fresh ".part" file for `bundle` (an older one is replaced); null with `error` on failure.
    std::unique_ptr<PartFile> BeginWrite(const CatalogBundle& bundle, std::string& error);
    // Takes a sealed bundle as verified and deletes the older versions of its name.
    void Adopt(const CatalogBundle& bundle);

private:
    // Deletes the versions of the bundle called `name` other than the file `keep`.
    int RemoveVersions(std::string_view name, std::string_view keep);

    std::filesystem::path folder;
    std::set<std::string> verified;  // file names hashed and found right in this run
};

}  // namespace eng
