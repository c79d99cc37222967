/*
 * Parses a JSON catalog into lists of bundles and assets and answers lookups by key or name. Parse
 * checks the format number, then the bundles, then the assets, because an asset may only refer to
 * bundles that are already indexed. The small predicates judge the form of one value, while a
 * Reader per item fetches members and keeps the first error, which ends the parse without a
 * catalog. The two index maps hold positions in the lists, and the Find methods turn these into
 * pointers.
 */
#include "engine/content/ContentCatalog.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/AsciiText.h"
#include "engine/core/JsonReader.h"

namespace eng {

namespace {

using Json = nlohmann::json;

// A catalog needs four levels: the root object, a list, an item and its dependencies list. The
// rest leaves room for members that Parse does not read.
constexpr int kMaxDepth = 8;

bool IsAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// The unsigned parameter matters: bytes of 0x80 and up count as large values, so UTF-8 text is not
// mistaken for control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// A file name that is safe as one URL or path component: letters, digits, ".", "_", "-", not
// starting with "." or "-".
bool IsBundleName(std::string_view s) {
    // The empty test must precede s[0]. Refusing a leading "." also rules out "." and ".." as
    // names.
    if (s.empty() || s.size() > ContentCatalog::kMaxNameLength || s[0] == '.' || s[0] == '-') return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool IsTypeName(std::string_view s) {
    if (s.empty() || s.size() > 64 || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return IsAsciiAlnum(c) || c == '_'; });
}

// Keys are stored joined with "," on the device, so a key never holds one.
bool IsKey(std::string_view s) {
    // The length is counted in bytes, so a key with accented letters reaches the limit with fewer
    // characters.
    return !s.empty() && s.size() <= ContentCatalog::kMaxKeyLength && !HasControl(s) &&
           s.find(',') == std::string_view::npos;
}

// A relative path inside a bundle: "/"-separated, no empty, "." or ".." segments, no "\".
bool IsEntryPath(std::string_view s) {
    if (s.empty() || s.size() > ContentCatalog::kMaxEntryLength || HasControl(s) ||
        s.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The bound is <= so that a trailing "/" is caught: for "a/" start becomes 2, equal to the
    // size, and the empty last segment is refused. Without a trailing slash, start ends at size +
    // 1 and the loop stops.
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string_view::npos) end = s.size();
        auto segment = s.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// Accepts both letter cases; Parse lowers the digest before storing it.
bool IsSha256(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Reads the members of one catalog object, collecting the first problem with its place.
class Reader {
public:
    // Keeps a reference to the JSON object, so the parsed document must outlive the Reader.
    Reader(const Json& objectIn, std::string placeIn) : object(objectIn), place(std::move(placeIn)) {}

    // Null means the member is absent, which is an error only when it is required. A member
    // holding JSON null is still returned, and the caller's type check deals with it.
    const Json* Member(const char* name, bool required) {
        auto it = object.find(name);
        if (it == object.end()) {
            if (required) Fail(name, "is missing");
            return nullptr;
        }
        return &*it;
    }
    // Gives an empty string on failure and records the error, so callers test Ok() before judging
    // the value.
    std::string Text(const char* name) {
        const Json* value = Member(name, true);
        if (!value) return {};
        if (!value->is_string()) {
            Fail(name, "is not a text");
            return {};
        }
        return value->get<std::string>();
    }
    // Later failures are ignored, so the message names the first one, such as "bundles[2].size is
    // too large".
    void Fail(const char* name, const std::string& what) {
        if (error.empty()) error = fmt::format("{}.{} {}", place, name, what);
    }
    bool Ok() const { return error.empty(); }

    const Json& object;
    std::string place;
    std::string error;
};

}  // namespace

// Scans for braces and jumps from each "{" to its "}", so a "}" met by the loop itself has no
// partner and is refused. Names start with a letter or "_", which makes "{}", "{1a}" and "{a{b}"
// invalid. A path without braces gives an empty list, which is still a success.
std::optional<std::vector<std::string>> ContentCatalog::PlaceholderNames(std::string_view loadPath) {
    std::vector<std::string> names;
    for (size_t i = 0; i < loadPath.size(); ++i) {
        if (loadPath[i] == '}') return std::nullopt;
        if (loadPath[i] != '{') continue;
        size_t close = loadPath.find('}', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        auto name = loadPath.substr(i + 1, close - i - 1);
        bool valid = !name.empty() && (IsAsciiAlnum(name[0]) || name[0] == '_') && !(name[0] >= '0' && name[0] <= '9') &&
                     std::all_of(name.begin(), name.end(), [](char c) { return IsAsciiAlnum(c) || c == '_' || c == '.'; });
        if (!valid) return std::nullopt;
        names.emplace_back(name);
        i = close;
    }
    return names;
}

std::optional<ContentCatalog> ContentCatalog::Parse(std::string_view text, std::string source, std::string& error) {
    JsonError jsonError;
    auto doc = JsonReader::Parse(text, {kMaxBytes, kMaxDepth}, jsonError);
    if (!doc) {
        error = "the catalog is not usable: " + jsonError.Text();
        return std::nullopt;
    }
    if (!doc->is_object()) {
        error = "the catalog is not a JSON object";
        return std::nullopt;
    }
    auto format = doc->find("format");
    // An integer is demanded, so 1.0 is refused although it equals the supported format in value.
    if (format == doc->end() || !format->is_number_integer()) {
        error = "the catalog has no format number";
        return std::nullopt;
    }
    if (*format != kFormat) {
        error = fmt::format("the catalog format {} is not supported (expected {})", format->dump(), kFormat);
        return std::nullopt;
    }

    ContentCatalog catalog;
    catalog.source = std::move(source);

    auto bundles = doc->find("bundles");
    if (bundles == doc->end() || !bundles->is_array()) {
        error = "catalog.bundles is missing or not a list";
        return std::nullopt;
    }
    if (bundles->size() > kMaxBundles) {
        error = fmt::format("catalog.bundles has more than {} entries", kMaxBundles);
        return std::nullopt;
    }
    for (size_t i = 0; i < bundles->size(); ++i) {
        const Json& item = (*bundles)[i];
        std::string place = fmt::format("bundles[{}]", i);
        if (!item.is_object()) {
            error = place + " is not an object";
            return std::nullopt;
        }
        Reader r(item, place);
        CatalogBundle bundle;
        bundle.name = r.Text("name");
        if (r.Ok() && !IsBundleName(bundle.name)) r.Fail("name", "is not a plain file name");
        if (const Json* size = r.Member("size", true)) {
            // The second test admits a non-negative value held as a signed integer. Fractions,
            // negative numbers and texts fail, and the type is settled before get converts the
            // value.
            if (!size->is_number_unsigned() && !(size->is_number_integer() && *size >= 0))
                r.Fail("size", "is not a whole number of bytes");
            else if (size->get<std::uint64_t>() > kMaxBundleBytes)
                r.Fail("size", "is too large");
            else
                bundle.sizeBytes = size->get<std::uint64_t>();
        }
        bundle.sha256 = r.Text("sha256");
        if (r.Ok() && !IsSha256(bundle.sha256)) r.Fail("sha256", "is not 64 hexadecimal digits");
        bundle.sha256 = AsciiLower(bundle.sha256);
        bundle.loadPath = r.Text("loadPath");
        // Only the validity of the braces matters here; the names found are discarded, and the
        // path is stored with its placeholders unfilled.
        if (r.Ok() && (bundle.loadPath.empty() || bundle.loadPath.size() > kMaxLoadPathLength ||
                       HasControl(bundle.loadPath) || !PlaceholderNames(bundle.loadPath)))
            r.Fail("loadPath", "is not a usable load path");
        if (!r.Ok()) {
            error = r.error;
            return std::nullopt;
        }
        if (catalog.bundleIndex.count(bundle.name)) {
            error = place + ".name \"" + bundle.name + "\" is listed twice";
            return std::nullopt;
        }
        // The size before push_back is the position the bundle is about to take. Positions, unlike
        // pointers, stay right when the vector grows or the catalog is copied.
        catalog.bundleIndex.emplace(bundle.name, catalog.bundles.size());
        catalog.bundles.push_back(std::move(bundle));
    }

    auto assets = doc->find("assets");
    if (assets == doc->end() || !assets->is_array()) {
        error = "catalog.assets is missing or not a list";
        return std::nullopt;
    }
    if (assets->size() > kMaxAssets) {
        error = fmt::format("catalog.assets has more than {} entries", kMaxAssets);
        return std::nullopt;
    }
    for (size_t i = 0; i < assets->size(); ++i) {
        const Json& item = (*assets)[i];
        std::string place = fmt::format("assets[{}]", i);
        if (!item.is_object()) {
            error = place + " is not an object";
            return std::nullopt;
        }
        Reader r(item, place);
        CatalogAsset asset;
        asset.key = r.Text("key");
        if (r.Ok() && !IsKey(asset.key)) r.Fail("key", "is empty, too long or holds a comma or a control character");
        asset.type = r.Text("type");
        if (r.Ok() && !IsTypeName(asset.type)) r.Fail("type", "is not a type name");
        asset.bundle = r.Text("bundle");
        // An exact match against the bundles read above, so FindBundle will find the asset's own
        // bundle later.
        if (r.Ok() && !catalog.bundleIndex.count(asset.bundle)) r.Fail("bundle", "names no bundle of the catalog");
        asset.entry = r.Text("entry");
        if (r.Ok() && !IsEntryPath(asset.entry)) r.Fail("entry", "is not a relative path inside the bundle");
        if (const Json* deps = r.Member("dependencies", false); deps && r.Ok()) {
            if (!deps->is_array() || deps->size() > kMaxDependencies) {
                r.Fail("dependencies", "is not a list of at most " + std::to_string(kMaxDependencies) + " bundles");
            } else {
                for (const Json& dep : *deps) {
                    // The type test must come first, because get would throw on a value that is
                    // not a string.
                    if (!dep.is_string() || !catalog.bundleIndex.count(dep.get<std::string>())) {
                        r.Fail("dependencies", "names a bundle that is not in the catalog");
                        break;
                    }
                    const auto& name = dep.get_ref<const std::string&>();
                    // Drops the asset's own bundle and repeats: for bundle "a" with dependencies
                    // "b", "a", "b", only "b" is kept. BundlesFor relies on this to list each
                    // bundle once.
                    if (name != asset.bundle &&
                        std::find(asset.dependencies.begin(), asset.dependencies.end(), name) == asset.dependencies.end())
                        asset.dependencies.push_back(name);
                }
            }
        }
        if (!r.Ok()) {
            error = r.error;
            return std::nullopt;
        }
        if (catalog.assetIndex.count(asset.key)) {
            error = place + ".key \"" + asset.key + "\" is listed twice";
            return std::nullopt;
        }
        catalog.assetIndex.emplace(asset.key, catalog.assets.size());
        catalog.assets.push_back(std::move(asset));
    }
    return catalog;
}

std::vector<std::string> ContentCatalog::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(assets.size());
    for (auto& asset : assets) keys.push_back(asset.key);
    return keys;
}

// Returns a pointer into the catalog's own list, or null for an unknown key, so the result must
// not outlive the catalog.
const CatalogAsset* ContentCatalog::FindAsset(std::string_view key) const {
    auto it = assetIndex.find(std::string(key));
    return it == assetIndex.end() ? nullptr : &assets[it->second];
}

const CatalogBundle* ContentCatalog::FindBundle(std::string_view name) const {
    auto it = bundleIndex.find(std::string(name));
    return it == bundleIndex.end() ? nullptr : &bundles[it->second];
}

// Lists direct dependencies only, in catalog order. The asset should come from this same catalog,
// since names that are not found here are left out silently.
std::vector<const CatalogBundle*> ContentCatalog::BundlesFor(const CatalogAsset& asset) const {
    std::vector<const CatalogBundle*> out;
    if (auto* own = FindBundle(asset.bundle)) out.push_back(own);
    for (auto& dep : asset.dependencies)
        if (auto* bundle = FindBundle(dep)) out.push_back(bundle);
    return out;
}

}  // namespace eng
