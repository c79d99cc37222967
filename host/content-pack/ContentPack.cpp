/*
 * Archives each direct sub-folder of a content folder as a ustar bundle and writes a JSON catalog
 * that describes the bundles and the assets in them. Pack keeps the finished bundles in memory,
 * checks each asset against the collected file lists and has the catalog parsed as the app would.
 * Output is written only after all of that has passed, so bad content leaves the output folder
 * untouched.
 */
#include "host/content-pack/ContentPack.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/content/ContentCatalog.h"
#include "engine/content/LimitedFile.h"
#include "engine/content/Sha256.h"
#include "engine/core/AtomicFile.h"
#include "engine/services/BoundedJson.h"
#include "host/content-pack/UstarWriter.h"

namespace content_pack {

namespace fs = std::filesystem;

namespace {

// A file's bytes, or false with an error that names it.
bool ReadFile(const fs::path& path, std::uintmax_t maxBytes, std::string& text, std::string& error) {
    if (eng::LimitedFile::Read(path, maxBytes, text, error)) return true;
    error = path.string() + ": " + error;
    return false;
}

bool WriteAtomically(const fs::path& path, const std::string& bytes, std::string& error) {
    if (eng::AtomicFile::Write(path, bytes, &error)) return true;
    error = "cannot write " + path.string() + ": " + error;
    return false;
}

// The sorted map fixes the order of entries in the archive whatever order the disk lists them in,
// and it later answers whether an asset's entry exists. Pack fills bytes once the archive is
// finished.
struct SourceBundle {
    std::string name;  // "ar_main.bundle"
    std::map<std::string, fs::path> files;  // entry path -> file, in byte order
    std::string bytes;
};

// The regular files below `folder`, by path relative to it; links and other kinds are refused.
bool ListFiles(const fs::path& folder, SourceBundle& bundle, std::string& error) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // symlink_status looks at the link itself; a plain status call would follow it and report
        // the kind of its target.
        auto status = it->symlink_status(ec);
        if (ec) break;
        std::string relative = fs::relative(it->path(), folder, ec).generic_string();
        if (fs::is_symlink(status)) {
            error = "the content folder holds a link, which bundles cannot carry: " + it->path().string();
            return false;
        }
        // The iterator descends by itself, so folders need no entry of their own, and an empty
        // folder leaves no trace in the bundle.
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) {
            error = "the content folder holds something other than files and folders: " + it->path().string();
            return false;
        }
        bundle.files.emplace(relative, it->path());
    }
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// Returns nothing, with the reason in error, at the first problem met; later assets and folders
// are then not looked at.
std::optional<PackResult> ContentPack::Pack(const PackOptions& options, std::string& error) {
    std::string manifestText;
    if (!ReadFile(options.contentDir / "content.json", kMaxManifestBytes, manifestText, error)) return std::nullopt;
    std::string parseError;
    auto manifest = eng::BoundedJson::Parse(manifestText, {kMaxManifestBytes, 8}, parseError);
    if (!manifest || !manifest->is_object() || !manifest->contains("assets") || !(*manifest)["assets"].is_array()) {
        error = "content.json must be an object with a list \"assets\"" + (manifest ? "" : ": " + parseError);
        return std::nullopt;
    }

    // One bundle per sub-folder, in name order.
    std::vector<SourceBundle> bundles;
    std::error_code ec;
    std::vector<fs::path> folders;
    // Loose files at the top level, content.json among them, go into no bundle. A link to a folder
    // is passed over here without an error, whereas a link deeper down makes ListFiles fail.
    for (const auto& item : fs::directory_iterator(options.contentDir, ec))
        if (item.is_directory() && !item.is_symlink()) folders.push_back(item.path());
    if (ec) {
        error = "cannot list " + options.contentDir.string() + ": " + ec.message();
        return std::nullopt;
    }
    // Directory listings come in no fixed order; without the sort the bundles could change places
    // in the catalog from run to run.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        SourceBundle bundle;
        bundle.name = folder.filename().string() + ".bundle";
        if (!ListFiles(folder, bundle, error)) return std::nullopt;
        content_pack::UstarWriter writer;
        for (const auto& [entry, path] : bundle.files) {
            std::string bytes;
            if (!ReadFile(path, kMaxFileBytes, bytes, error) || !writer.Add(entry, bytes, error)) return std::nullopt;
        }
        bundle.bytes = writer.Finish();
        bundles.push_back(std::move(bundle));
    }

    // ordered_json keeps members in the order they are added, so the text of the catalog depends
    // on this code's order and not on sorting by name.
    nlohmann::ordered_json catalog;
    catalog["format"] = eng::ContentCatalog::kFormat;
    catalog["bundles"] = nlohmann::ordered_json::array();
    for (const auto& bundle : bundles) {
        // Size and hash are taken from the same bytes that are written below, so the catalog
        // describes exactly what lands on disk.
        catalog["bundles"].push_back({{"name", bundle.name},
                                      {"size", bundle.bytes.size()},
                                      {"sha256", eng::Sha256::Hex(bundle.bytes)},
                                      {"loadPath", options.loadPath}});
    }
    catalog["assets"] = nlohmann::ordered_json::array();
    const auto& assets = (*manifest)["assets"];
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        std::string place = "content.json assets[" + std::to_string(i) + "]";
        if (!asset.is_object()) {
            error = place + " is not an object";
            return std::nullopt;
        }
        // A member that is missing or not a string reads as "". For the bundle that fails the
        // search below, since each name there ends in ".bundle"; an empty key or type is passed on
        // to the catalog, for its parser to judge.
        auto text = [&](const char* member) -> std::string {
            auto it = asset.find(member);
            return it != asset.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        auto bundle = std::find_if(bundles.begin(), bundles.end(), [&](const auto& b) { return b.name == text("bundle"); });
        if (bundle == bundles.end()) {
            error = place + " names the bundle \"" + text("bundle") + "\", which has no folder";
            return std::nullopt;
        }
        // Entries are relative to the bundle's own folder: "ar/root.json" in "ar_main.bundle"
        // needs the file ar_main/ar/root.json.
        if (!bundle->files.count(text("entry"))) {
            error = place + " names the entry \"" + text("entry") + "\", which " + bundle->name + " does not hold";
            return std::nullopt;
        }
        nlohmann::ordered_json out = {
            {"key", text("key")}, {"type", text("type")}, {"bundle", text("bundle")}, {"entry", text("entry")}};
        // Copied as it stands, with no check of its shape here; without the member the catalog
        // entry has none either.
        if (asset.contains("dependencies")) out["dependencies"] = asset["dependencies"];
        catalog["assets"].push_back(std::move(out));
    }
    // With the replace handler, bytes that are not valid UTF-8, as a file name may hold, become
    // U+FFFD; the default handler would throw.
    std::string catalogText = catalog.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // What the app would refuse is refused here, with the same words.
    if (!eng::ContentCatalog::Parse(catalogText, "content-pack", parseError)) {
        error = "the catalog would not load: " + parseError;
        return std::nullopt;
    }

    PackResult result;
    result.folder = options.platform.empty() ? options.outDir : options.outDir / options.platform;
    fs::create_directories(result.folder, ec);
    if (ec) {
        error = "cannot make " + result.folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    for (const auto& bundle : bundles) {
        if (!WriteAtomically(result.folder / bundle.name, bundle.bytes, error)) return std::nullopt;
        result.bundles.push_back(bundle.name);
    }
    result.catalogFile = result.folder / options.catalogName;
    if (!WriteAtomically(result.catalogFile, catalogText, error)) return std::nullopt;
    // Each listed asset was either added to the catalog or ended the call, so the manifest's count
    // is also the catalog's.
    result.assets = assets.size();
    return result;
}

}  // namespace content_pack
