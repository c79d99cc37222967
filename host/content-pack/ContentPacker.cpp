/*
 * Packs a content folder, and optionally a second folder of generated files, into bundles and a
 * catalog for one platform. Pack first plans: it reads the manifests, gathers each bundle's files
 * and finds the bundle that holds each asset's file, all before it touches the output. Two maps
 * keyed by entry name link the stages, giving a file's bundle and the folder it is read from.
 * Bundles are then written under temporary names, the catalog made from their sizes and hashes is
 * parsed as a check, and only then are the bundles renamed and the catalog written.
 */
#include "host/content-pack/ContentPacker.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/content/BundleArchive.h"
#include "engine/content/BundleAssetDecoder.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentCatalog.h"
#include "engine/core/AsciiText.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/JsonReader.h"

namespace contentpack {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Last resort for both settings: the caller's option comes first, then the manifest's value, then
// these.
constexpr const char* kDefaultCatalog = "catalog_muzeum.json";
constexpr const char* kDefaultLoadPath = "{FlexibleContentDelivery.FlexiblePath}";

struct BundlePlan {
    std::string name;
    std::vector<std::string> folders;
    std::vector<std::string> files;  // entry names, sorted
};

// The file is an entry name relative to the content folder, which is also how the bundle is found;
// the manifest does not name the bundle for an asset.
struct AssetPlan {
    std::string key;
    std::string type;
    std::string file;
    std::vector<std::string> dependencies;
};

// The asset type a file's extension suggests when the manifest gives none.
std::string TypeFor(const std::string& file) {
    // Lower-casing makes "photo.PNG" a Texture2D just like "photo.png". An extension not listed
    // gives "", which Pack then puts to the same known-type check as a type from the manifest.
    std::string ext = eng::AsciiLower(fs::path(file).extension().string());
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return "Texture2D";
    if (ext == ".wav" || ext == ".ogg" || ext == ".mp3" || ext == ".flac") return "AudioClip";
    if (ext == ".mp4") return "VideoClip";
    if (ext == ".txt" || ext == ".json") return "TextAsset";
    return "";
}

bool ReadManifest(const fs::path& path, ordered_json& manifest, std::string& error) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) {
        error = "no " + std::string(ContentPacker::kManifest) + " in " + path.parent_path().string();
        return false;
    }
    // The size is checked before reading so that a huge file is not loaded. The parser gets the
    // same limit again for the bytes really read, which covers a file that grew in between.
    if (size > ContentPacker::kMaxManifestBytes) {
        error = path.string() + " is larger than 1 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    eng::JsonError jsonError;
    auto parsed = eng::JsonReader::ParseOrdered(
        text.str(), {ContentPacker::kMaxManifestBytes, ContentPacker::kMaxManifestDepth}, jsonError);
    if (jsonError.kind == eng::JsonError::Kind::TooLarge) {
        error = path.string() + " is larger than 1 MiB";
        return false;
    }
    if (jsonError.kind == eng::JsonError::Kind::TooDeep) {
        error = path.string() + " is nested deeper than " + std::to_string(ContentPacker::kMaxManifestDepth) +
                " levels";
        return false;
    }
    if (!parsed || !parsed->is_object()) {
        error = path.string() + " is not a JSON object";
        return false;
    }
    manifest = std::move(*parsed);
    return true;
}

// Nothing means failure with error set, while a missing optional member gives "". Callers
// therefore treat an empty text as not given, and a required member passes when it is present but
// empty.
std::optional<std::string> Text(const ordered_json& object, const char* member, const std::string& where,
                                bool required, std::string& error) {
    auto it = object.find(member);
    if (it == object.end()) {
        if (required) error = where + " has no \"" + member + "\"";
        return required ? std::nullopt : std::optional<std::string>("");
    }
    if (!it->is_string()) {
        error = where + ".\"" + member + "\" is not a text";
        return std::nullopt;
    }
    return it->get<std::string>();
}

// A missing member is an empty list and not an error, so a bundle without "folders" is planned
// with no files.
std::optional<std::vector<std::string>> Texts(const ordered_json& object, const char* member, const std::string& where,
                                              std::string& error) {
    std::vector<std::string> out;
    auto it = object.find(member);
    if (it == object.end()) return out;
    if (!it->is_array()) {
        error = where + ".\"" + member + "\" is not a list";
        return std::nullopt;
    }
    for (const auto& value : *it) {
        if (!value.is_string()) {
            error = where + ".\"" + member + "\" holds something that is not a text";
            return std::nullopt;
        }
        out.push_back(value.get<std::string>());
    }
    return out;
}

// Every regular file under `folder` (relative to `source`), as entry names; links are refused
// so that nothing outside the content folder ends up in a bundle.
bool CollectFiles(const fs::path& source, const std::string& folder, std::vector<std::string>& files,
                  std::string& error, bool mayBeMissing = false) {
    if (!eng::BundleArchive::IsSafeEntryName(folder)) {
        error = "the bundle folder \"" + folder + "\" is not a relative path inside the content folder";
        return false;
    }
    fs::path root = source / folder;
    std::error_code ec;
    // The kind of the path itself is tested, so a link to a folder is refused as well. With
    // mayBeMissing, used for the generated folder, only a path where nothing exists passes; a
    // plain file there is still an error.
    if (!fs::is_directory(fs::symlink_status(root, ec))) {
        if (mayBeMissing && !fs::exists(fs::symlink_status(root, ec))) return true;
        error = "the bundle folder " + root.string() + " does not exist";
        return false;
    }
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        auto status = it->symlink_status(ec);
        if (fs::is_directory(status)) continue;
        // Names are relative to source and not to the bundle folder: folder "ar" gives
        // "ar/img/x.png". Pack relies on this when it matches by folder prefix and when it joins
        // the name to its root folder to open the file.
        std::string entry = fs::relative(it->path(), source, ec).generic_string();
        if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
            error = entry + " is not a regular file (links are not packed)";
            return false;
        }
        if (!eng::BundleArchive::IsSafeEntryName(entry)) {
            error = "the file name \"" + entry + "\" cannot be a bundle entry";
            return false;
        }
        files.push_back(entry);
    }
    if (ec) {
        error = "cannot list " + root.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// Returns nothing, with the reason in error, at the first failure. Up to the creation of the
// platform folder it only reads, so a mistake in a manifest leaves earlier output as it was.
std::optional<PackResult> ContentPacker::Pack(const PackOptions& options, std::string& error) {
    ordered_json manifest;
    if (!ReadManifest(options.source / kManifest, manifest, error)) return std::nullopt;
    // The generated folder's own manifest lists only assets; it need not be there.
    ordered_json extraManifest = ordered_json::object();
    // Without this manifest the empty object stays, and the generated folder adds files but no
    // assets of its own.
    if (!options.extra.empty() && fs::exists(options.extra / kManifest) &&
        !ReadManifest(options.extra / kManifest, extraManifest, error))
        return std::nullopt;
    if (!eng::BundleArchive::IsSafeEntryName(options.platform) || options.platform.find('/') != std::string::npos) {
        error = "\"" + options.platform + "\" cannot be a platform folder name";
        return std::nullopt;
    }

    auto catalogName = Text(manifest, "catalog", "content.json", false, error);
    auto loadPath = Text(manifest, "loadPath", "content.json", false, error);
    if (!catalogName || !loadPath) return std::nullopt;
    // Text gives "" for a missing member, so an empty value at one level falls through to the
    // next. With no option and "catalog": "a.json" in the manifest the result is a.json.
    std::string catalogFile = !options.catalogName.empty() ? options.catalogName
                              : !catalogName->empty()      ? *catalogName
                                                           : kDefaultCatalog;
    std::string root = !options.loadPath.empty() ? options.loadPath : !loadPath->empty() ? *loadPath : kDefaultLoadPath;
    // The slash test keeps the catalog directly in the platform folder, beside its bundles.
    if (!eng::BundleArchive::IsSafeEntryName(catalogFile) || catalogFile.find('/') != std::string::npos) {
        error = "\"" + catalogFile + "\" cannot be a catalog file name";
        return std::nullopt;
    }

    // Bundles and the files each one holds.
    std::vector<BundlePlan> bundles;
    // Both maps span all bundles, not just the current one. That is how a file claimed by two
    // bundles is noticed, and how assets and the writing stage later find a file by its entry name
    // alone.
    std::map<std::string, std::string> bundleOfFile;
    std::map<std::string, fs::path> rootOfFile;  // the source folder, or the generated one
    // The contains test must come first: on a manifest that is not const, operator[] would insert
    // a null member for a missing name.
    if (!manifest.contains("bundles") || !manifest["bundles"].is_array()) {
        error = "content.json has no list \"bundles\"";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < manifest["bundles"].size(); ++i) {
        const auto& item = manifest["bundles"][i];
        std::string where = "bundles[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            error = where + " is not an object";
            return std::nullopt;
        }
        BundlePlan plan;
        auto name = Text(item, "name", where, true, error);
        auto folders = Texts(item, "folders", where, error);
        if (!name || !folders) return std::nullopt;
        plan.name = *name;
        plan.folders = *folders;
        for (const auto& folder : plan.folders) {
            std::vector<std::string> found;
            if (!CollectFiles(options.source, folder, found, error)) return std::nullopt;
            for (const auto& file : found) rootOfFile[file] = options.source;
            if (!options.extra.empty()) {
                found.clear();
                if (!CollectFiles(options.extra, folder, found, error, true)) return std::nullopt;
                for (const auto& file : found) {
                    // emplace leaves an existing entry alone and reports it, so a generated file
                    // never silently replaces a source file of the same name.
                    if (!rootOfFile.emplace(file, options.extra).second) {
                        error = file + " is both in " + options.source.string() + " and in " + options.extra.string();
                        return std::nullopt;
                    }
                }
            }
            // The map also holds files of other folders, hence the prefix test. The added slash
            // keeps folder "ar" from taking in "ar_extra/x.png".
            for (const auto& [file, from] : rootOfFile)
                if (file.starts_with(folder + "/")) plan.files.push_back(file);
        }
        std::sort(plan.files.begin(), plan.files.end());
        // Overlapping folders such as "ar" and "ar/img" both match a source file ar/img/x.png.
        // Without this step the second copy would fail the check below as a file in two bundles,
        // both of them this one.
        plan.files.erase(std::unique(plan.files.begin(), plan.files.end()), plan.files.end());
        for (const auto& file : plan.files) {
            auto [it, added] = bundleOfFile.emplace(file, plan.name);
            if (!added) {
                error = file + " is in both " + it->second + " and " + plan.name;
                return std::nullopt;
            }
        }
        bundles.push_back(std::move(plan));
    }

    std::vector<AssetPlan> assets;
    if (!manifest.contains("assets") || !manifest["assets"].is_array()) {
        error = "content.json has no list \"assets\"";
        return std::nullopt;
    }
    if (extraManifest.contains("assets") && !extraManifest["assets"].is_array()) {
        error = (options.extra / kManifest).string() + ": \"assets\" is not a list";
        return std::nullopt;
    }
    // Holds pointers into the two manifests, which therefore must stay alive and unchanged until
    // the loop below has ended. The text beside each pointer tells in an error message which
    // manifest the asset came from.
    std::vector<std::pair<const ordered_json*, std::string>> assetItems;
    for (std::size_t i = 0; i < manifest["assets"].size(); ++i)
        assetItems.emplace_back(&manifest["assets"][i], "assets[" + std::to_string(i) + "]");
    if (extraManifest.contains("assets")) {
        for (std::size_t i = 0; i < extraManifest["assets"].size(); ++i)
            assetItems.emplace_back(&extraManifest["assets"][i], "generated assets[" + std::to_string(i) + "]");
    }
    for (const auto& [itemPointer, where] : assetItems) {
        const auto& item = *itemPointer;
        if (!item.is_object()) {
            error = where + " is not an object";
            return std::nullopt;
        }
        auto key = Text(item, "key", where, true, error);
        auto file = Text(item, "file", where, true, error);
        auto type = Text(item, "type", where, false, error);
        auto deps = Texts(item, "dependencies", where, error);
        if (!key || !file || !type || !deps) return std::nullopt;
        // A type given in the manifest wins over the file's extension, so a .json file can be
        // declared as something other than TextAsset.
        AssetPlan plan{*key, type->empty() ? TypeFor(*file) : *type, *file, *deps};
        // This check also lets the catalog code below look up the bundle with operator[] without
        // ever adding an empty entry.
        if (!bundleOfFile.count(plan.file)) {
            error = where + " (" + plan.key + "): the file " + plan.file + " is in no bundle";
            return std::nullopt;
        }
        if (!eng::BundleAssetDecoder::IsKnownType(plan.type)) {
            error = where + " (" + plan.key + "): the type \"" + plan.type + "\" is not one the app can load" +
                    (type->empty() ? " (give \"type\")" : "");
            return std::nullopt;
        }
        assets.push_back(std::move(plan));
    }

    // Bundles first, each under a temporary name until all are written; then the catalog.
    fs::path folder = options.out / options.platform;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    PackResult result;
    ordered_json catalog;
    catalog["format"] = eng::ContentCatalog::kFormat;
    catalog["bundles"] = ordered_json::array();
    std::vector<std::pair<fs::path, fs::path>> renames;
    // Can run at any stage: a temporary file that was not yet created or has already been renamed
    // is simply not found, which fs::remove does not count as an error. It overwrites ec, so
    // callers build their message first.
    auto cleanUp = [&] {
        for (const auto& [temp, target] : renames) fs::remove(temp, ec);
    };
    for (const auto& plan : bundles) {
        fs::path target = folder / plan.name;
        fs::path temp = target;
        temp += ".packing";
        // Listed before the writer opens the file, so that a bundle that fails halfway is removed
        // too.
        renames.emplace_back(temp, target);
        eng::BundleWriter writer;
        bool ok = writer.Begin(temp, error);
        // After a failure ok stays false and the remaining calls are skipped, which keeps the
        // first reason in error. The files go in sorted order, so the order on disk does not
        // affect the bundle.
        for (const auto& file : plan.files) ok = ok && writer.AddFile(file, rootOfFile[file] / file, error);
        ok = ok && writer.Finish(error);
        if (!ok) {
            error = plan.name + ": " + error;
            cleanUp();
            return std::nullopt;
        }
        // Size and hash are read only after Finish has succeeded, when the bundle is complete; the
        // result and the catalog get the same values.
        result.bundles.push_back({plan.name, writer.Size(), writer.Sha256Hex(), plan.files.size()});
        catalog["bundles"].push_back(
            {{"name", plan.name}, {"size", writer.Size()}, {"sha256", writer.Sha256Hex()}, {"loadPath", root}});
    }
    catalog["assets"] = ordered_json::array();
    for (const auto& plan : assets) {
        // The file's name in the content folder serves unchanged as the entry, as it was added to
        // the bundle under that same name.
        catalog["assets"].push_back({{"key", plan.key},
                                     {"type", plan.type},
                                     {"bundle", bundleOfFile[plan.file]},
                                     {"entry", plan.file},
                                     {"dependencies", plan.dependencies}});
    }
    std::string text = catalog.dump(2) + "\n";

    // What the app will refuse is refused here, before anything is in place.
    auto parsed = eng::ContentCatalog::Parse(text, catalogFile, error);
    if (!parsed) {
        error = "the catalog would be refused by the app: " + error;
        cleanUp();
        return std::nullopt;
    }
    for (const auto& [temp, target] : renames) {
        // The temporary file lies in the same folder as its target, so this moves no data between
        // file systems, and it replaces an older bundle of the same name.
        fs::rename(temp, target, ec);
        if (ec) {
            error = "cannot move " + target.filename().string() + " into place: " + ec.message();
            cleanUp();
            return std::nullopt;
        }
    }
    result.catalog = folder / catalogFile;
    // Written last, once each bundle it names is in place. No clean-up is needed on failure, since
    // by now no file is left under a temporary bundle name.
    if (!eng::AtomicFile::Write(result.catalog, text, &error)) return std::nullopt;
    result.assets = assets.size();
    return result;
}

}  // namespace contentpack
