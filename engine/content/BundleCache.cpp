/*
 * Keeps bundles as files in one folder and remembers which were found right in this run. A
 * download runs from BeginWrite through Append to Seal, which checks size and hash and renames the
 * part file; Adopt then records it as verified and deletes other versions. Verified hashes a file
 * when its name is not in that set yet. Check and Seal leave the set alone, while Accept, Adopt,
 * RemoveVersions and Open change it without a lock, so those belong on one thread.
 */
#include "engine/content/BundleCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kHashDigitsInName = 16;

// One write call may take fewer bytes than offered: when 60 of 100 are taken, the next call offers
// the other 40. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t put = ::write(fd, data, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}


}  // namespace

BundleCache::BundleCache(fs::path folderPath) : folder(std::move(folderPath)) {
    // An error here is not reported. BeginWrite tries to make the folder again and fails with a
    // message if it cannot open its file.
    std::error_code ec;
    if (Enabled() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

std::string BundleCache::FileName(const CatalogBundle& bundle) {
    // Versions of one bundle share the part before the dash, which RemoveVersions searches for,
    // and differ in the digits after it.
    return Sha256::Hex(bundle.name) + "-" + bundle.sha256.substr(0, kHashDigitsInName) + std::string(kExtension);
}

// Must run before downloads start, because it deletes part files without knowing whether one is
// still being written.
std::size_t BundleCache::RemoveLeftovers() {
    std::size_t removed = 0;
    if (!Enabled()) return 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!std::string_view(name).ends_with(kPartExtension)) continue;
        // A failed delete has its own error code, so it does not end the walk, which stops when ec
        // is set.
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) {
            ++removed;
        } else {
            Log::Warning("[Content] Cannot delete the unfinished download {}: {}", name, removeError.message());
        }
    }
    if (removed > 0) Log::Info("[Content] Deleted {} unfinished bundle download(s)", removed);
    return removed;
}

bool BundleCache::Has(const CatalogBundle& bundle) const {
    if (!Enabled()) return false;
    std::error_code ec;
    fs::path path = PathFor(bundle);
    // file_size reports failure through ec and returns the largest value, so ec is tested last.
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bundle.sizeBytes && !ec;
}

bool BundleCache::IsVerified(const CatalogBundle& bundle) const {
    // The file is looked up again as well, so one that has vanished or changed size since its
    // check no longer counts.
    return verified.count(FileName(bundle)) != 0 && Has(bundle);
}

std::string BundleCache::Check(const fs::path& path, const CatalogBundle& bundle) {
    std::error_code ec;
    // The tests go from cheap to costly, so a file of the wrong size is refused without being
    // hashed.
    if (!fs::is_regular_file(path, ec)) return "it is missing";
    std::uint64_t size = fs::file_size(path, ec);
    if (ec) return "its size cannot be read";
    if (size != bundle.sizeBytes)
        return "it holds " + std::to_string(size) + " bytes, the catalog says " + std::to_string(bundle.sizeBytes);
    std::string error;
    auto digest = Sha256::FileHex(path, error);
    if (!digest) return error;
    if (*digest != bundle.sha256) return "its SHA-256 is " + *digest + ", the catalog says " + bundle.sha256;
    return {};
}

bool BundleCache::Accept(const CatalogBundle& bundle, const std::string& problem) {
    const std::string name = FileName(bundle);
    if (problem.empty()) {
        verified.insert(name);
        return true;
    }
    verified.erase(name);
    std::error_code ec;
    // A bundle that was never cached also arrives here with a problem; it has no file, so there is
    // no warning.
    if (fs::exists(folder / name, ec)) {
        Log::Warning("[Content] The cached bundle {} is damaged and is fetched again: {}", bundle.name, problem);
        fs::remove(folder / name, ec);
    }
    return false;
}

std::optional<fs::path> BundleCache::Verified(const CatalogBundle& bundle) {
    if (!Enabled()) return std::nullopt;
    fs::path path = PathFor(bundle);
    if (IsVerified(bundle)) return path;
    if (!Accept(bundle, Check(path, bundle))) return std::nullopt;
    return path;
}

// With nothing to keep, the current version goes too.
int BundleCache::Remove(std::string_view name) { return RemoveVersions(name, {}); }

int BundleCache::RemoveVersions(std::string_view name, std::string_view keep) {
    if (!Enabled()) return 0;
    const std::string prefix = Sha256::Hex(name) + "-";
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        // A part file ends in ".bundle.part" and so fails the extension test: downloads in
        // progress are left alone.
        if (file == keep || !file.starts_with(prefix) || !file.ends_with(kExtension)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
        // Forgotten even when the delete failed, so a file that stays behind is hashed again
        // before use.
        verified.erase(file);
    }
    return removed;
}

std::unique_ptr<BundleArchive> BundleCache::Open(const CatalogBundle& bundle, std::string& error) {
    auto path = Verified(bundle);
    if (!path) {
        error = "the bundle " + bundle.name + " is not in the cache";
        return nullptr;
    }
    auto archive = BundleArchive::Open(*path, error);
    if (!archive) {
        // The right size and hash, yet no bundle: a broken build. The file goes, so that a fixed
        // build is fetched next time.
        Log::Warning("[Content] The cached bundle {} is damaged and is discarded: {}", bundle.name, error);
        std::error_code ec;
        fs::remove(*path, ec);
        verified.erase(FileName(bundle));
    }
    return archive;
}

std::unique_ptr<BundleCache::PartFile> BundleCache::BeginWrite(const CatalogBundle& bundle, std::string& error) {
    if (!Enabled()) {
        error = "there is no cache folder for bundles";
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The part file lies in the same folder as its target, so the rename in Seal stays within one
    // file system.
    fs::path path = folder / (FileName(bundle) + std::string(kPartExtension));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PartFile>(new PartFile(*this, bundle, std::move(path), fd));
}

// Takes over the descriptor. The bundle is copied but the cache is held by reference, so the cache
// must outlive the part file.
BundleCache::PartFile::PartFile(BundleCache& cacheIn, CatalogBundle bundleIn, fs::path pathIn, int fdIn)
    : cache(cacheIn), bundle(std::move(bundleIn)), path(std::move(pathIn)), fd(fdIn) {}

BundleCache::PartFile::~PartFile() { Discard(); }

void BundleCache::PartFile::Discard() {
    // After Seal or an earlier Discard the descriptor is -1 and nothing happens, so the destructor
    // may run at any stage.
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    std::error_code ec;
    fs::remove(path, ec);
}

bool BundleCache::PartFile::Append(std::string_view bytes, std::string& error) {
    if (fd < 0) {
        error = "the download of " + bundle.name + " was already finished";
        return false;
    }
    // written never exceeds sizeBytes, so the subtraction cannot wrap. With 1000 bytes expected
    // and 900 written, 100 more pass and 101 end the download.
    if (bytes.size() > bundle.sizeBytes - written) {
        error = "the server sent more than the " + std::to_string(bundle.sizeBytes) + " bytes of " + bundle.name;
        Discard();
        return false;
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        error = "cannot write the bundle " + bundle.name + " to the cache: " + std::strerror(errno);
        Discard();
        return false;
    }
    // Hashing along with the writes saves reading the file back in Seal, but the pieces must come
    // in file order.
    hash.Update(bytes);
    written += bytes.size();
    return true;
}

bool BundleCache::PartFile::Commit(std::string& error) {
    if (!Seal(error)) return false;
    cache.Adopt(bundle);
    return true;
}

void BundleCache::Adopt(const CatalogBundle& bundle) {
    verified.insert(FileName(bundle));
    // The new file is passed as the one to keep, so its fresh entry in the set survives.
    RemoveVersions(bundle.name, FileName(bundle));
}

bool BundleCache::PartFile::Seal(std::string& error) {
    if (fd < 0) {
        error = "the download of " + bundle.name + " was already finished";
        return false;
    }
    // Append refuses surplus bytes, so this catches a download that ended early.
    if (written != bundle.sizeBytes) {
        error = "the bundle " + bundle.name + " came with " + std::to_string(written) + " bytes, the catalog says " +
                std::to_string(bundle.sizeBytes);
        Discard();
        return false;
    }
    std::string digest = hash.FinalHex();
    if (digest != bundle.sha256) {
        error = "the bundle " + bundle.name + " does not match the catalog: its SHA-256 is " + digest +
                ", the catalog says " + bundle.sha256;
        Discard();
        return false;
    }
    // No fsync: the download would wait for the disk, and a file that a power cut damaged after
    // the rename is caught by the hash check of its first use in a run.
    int closed = ::close(fd);
    // Cleared whatever close returned, so that Discard does not close the same number again.
    fd = -1;
    if (closed != 0) {
        error = "cannot write the bundle " + bundle.name + " to the cache: " + std::strerror(errno);
        std::error_code ec;
        fs::remove(path, ec);
        return false;
    }
    fs::path target = cache.folder / FileName(bundle);
    std::error_code ec;
    // The rename puts the file in place in one step, replacing one of the same name.
    fs::rename(path, target, ec);
    if (ec) {
        // The message is built before the remove, which overwrites ec.
        error = "cannot move the bundle " + bundle.name + " into the cache: " + ec.message();
        fs::remove(path, ec);
        return false;
    }
    return true;
}

}  // namespace eng
