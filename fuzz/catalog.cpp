// Content catalogs and bundles as the content system reads them from a server or the cache: any
// bytes give a catalog that keeps its rules (every asset's bundles listed, keys unique and free
// of commas, load paths with well-formed placeholders) or an error, and a bundle whose entries
// are relative paths inside the file, or an error.
//
// The first byte chooses: even, the rest is a catalog; odd, the rest is a bundle file.

#include "engine/content/BundleArchive.h"
#include "engine/content/ContentCatalog.h"
#include "engine/content/ContentSystem.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include <unistd.h>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// No empty, "." or ".." segment and no leading "/".
bool IsRelative(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

void CheckCatalog(std::string_view text) {
    std::string error;
    auto catalog = eng::ContentCatalog::Parse(text, "fuzz", error);
    if (!catalog) {
        Require(!error.empty());
        return;
    }
    std::set<std::string> keys;
    for (const auto& asset : catalog->Assets()) {
        Require(keys.insert(asset.key).second);
        Require(asset.key.find(',') == std::string::npos);
        Require(catalog->FindAsset(asset.key) == &asset);
        auto bundles = catalog->BundlesFor(asset);
        Require(!bundles.empty() && bundles.front()->name == asset.bundle);
        Require(bundles.size() == 1 + asset.dependencies.size());
        Require(IsRelative(asset.entry));
    }
    for (const auto& bundle : catalog->Bundles()) {
        Require(eng::ContentCatalog::PlaceholderNames(bundle.loadPath).has_value());
        Require(bundle.name.find('/') == std::string::npos && bundle.name.front() != '.');
        Require(bundle.sha256.size() == 64);
        const std::string root = "https://cdn.test/x/?path=";
        std::string url = eng::ContentSystem::JoinBundleUrl(root, bundle.name);
        Require(url.find('/', root.size()) == std::string::npos);
    }
}

void CheckBundle(std::string_view bytes) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_catalog_" + std::to_string(getpid()) + ".bundle");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string error;
    auto bundle = eng::BundleArchive::Open(file, error);
    if (!bundle) {
        Require(!error.empty());
        return;
    }
    for (const auto& name : bundle->Names()) {
        Require(IsRelative(name));
        const auto* entry = bundle->Find(name);
        Require(entry && entry->offset % 512 == 0 && entry->offset + entry->size <= bytes.size());
        auto read = bundle->Read(name, error);
        Require(read && read->size() == entry->size);
        Require(*read == bytes.substr(entry->offset, entry->size));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckCatalog(rest);
    else
        CheckBundle(rest);
    return 0;
}
