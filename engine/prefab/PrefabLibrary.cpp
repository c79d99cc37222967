/*
 * Keeps parsed descriptions by key and makes scene instances and data assets from them. Add and
 * AddFolder fill the library; Instantiate passes a description to a TemplateBuilder, while
 * LoadAsset and {"asset": id} references go through AssetsOf, which makes the assets of one
 * description together and caches the set. ResolveShared turns a reference in a field into a
 * shared object and can lead back into AssetsOf while that set is still being filled. CheckTypes
 * follows the references between descriptions without building anything.
 */
#include "engine/prefab/PrefabLibrary.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/FieldReader.h"
#include "engine/prefab/TemplateBuilder.h"
#include "engine/prefab/TypeRegistry.h"

namespace eng {

namespace {
std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string JoinPlaces(const std::vector<std::string>& places) {
    std::string out;
    for (size_t i = 0; i < places.size(); ++i) out += (i ? ", " : "") + places[i];
    return out;
}
}  // namespace

void ReportUnknownType(const std::string& key, const char* kind, const std::string& type,
                       const std::vector<std::string>& places) {
    Log::Warning("{}{}: unknown {} type {} at {}; left out", PrefabLibrary::kTag, Quote(key), kind, Quote(type),
                 JoinPlaces(places));
}

// What came of the assets of one description. An id is in made or in unmade, or in neither when
// its maker threw; LoadAsset picks its message by this. The problems are kept so that later loads
// from the cached set can return them again.
struct PrefabLibrary::AssetSet {
    std::shared_ptr<ObjectTemplate> source;  // keeps the key of this map alive
    std::map<std::string, std::shared_ptr<DataAsset>> made;
    std::map<std::string, std::string> unmade;  // id -> its unknown type
    std::vector<std::string> problems;
    std::vector<std::string> unknownTypes;
};

PrefabLibrary::PrefabLibrary(TemplateLimits limitsIn) : limits(limitsIn) {}

// Defined here, where AssetSet is a complete type, as destroying the unique_ptrs in assetSets
// requires.
PrefabLibrary::~PrefabLibrary() = default;

// Parses first and touches the library only on success, so a refused text leaves the earlier
// description under this key in place. The key is checked before it is used in any message.
TemplateParseResult PrefabLibrary::Add(const std::string& key, std::string_view text) {
    bool control = std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (key.empty() || key.size() > limits.maxNameLength || control) {
        TemplateParseResult refused;
        refused.errors.push_back({"", "a description key must be 1 to " + std::to_string(limits.maxNameLength) +
                                          " bytes without control characters"});
        Log::Error("{}a description was refused: {}", kTag, refused.errors.back().message);
        return refused;
    }
    auto result = ObjectTemplate::Parse(key, text, limits);
    if (!result) {
        for (auto& error : result.errors) {
            if (error.location.empty())
                Log::Error("{}{}: {}", kTag, Quote(key), error.message);
            else
                Log::Error("{}{} at {}: {}", kTag, Quote(key), error.location, error.message);
        }
        Log::Error("{}{} was refused with {} {}{}", kTag, Quote(key), result.errors.size(),
                   result.errors.size() == 1 ? "error" : "errors",
                   templates.count(key) ? "; the earlier description stays" : "");
        return result;
    }
    // The cached assets belong to the replaced description. They are found by its address, so this
    // has to happen before the entry in templates is overwritten. Assets already handed out live
    // on through their shared pointers.
    if (auto old = templates.find(key); old != templates.end()) assetSets.erase(old->second.get());
    templates[key] = result.value;
    return result;
}

// Returns how many files were accepted. Files that cannot be read or are refused are logged and
// skipped.
size_t PrefabLibrary::AddFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") files.push_back(it->path());
    // The files found before a failure are still added.
    if (ec) Log::Error("{}cannot read the folder {}: {}", kTag, folder.string(), ec.message());
    // Directory order is unspecified; sorting makes the order of adding and of the log messages
    // repeatable.
    std::sort(files.begin(), files.end());

    size_t added = 0;
    for (auto& file : files) {
        // The key is the path below the folder, with forward slashes and no extension:
        // "exhibits/clock.json" becomes "exhibits/clock".
        std::string key = file.lexically_relative(folder).replace_extension().generic_string();
        auto size = fs::file_size(file, ec);
        // Checked before reading, so an oversized file is never loaded into memory.
        if (ec || size > limits.maxTextBytes) {
            if (ec)
                Log::Error("{}{} was refused: {}", kTag, Quote(key), ec.message());
            else
                Log::Error("{}{} was refused: {} bytes, more than {}", kTag, Quote(key), size, limits.maxTextBytes);
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened leaves the stream failed. An empty file does not, and
        // goes on to Add.
        if (!in) {
            Log::Error("{}{} could not be read from {}", kTag, Quote(key), file.string());
            continue;
        }
        if (Add(key, text.str())) ++added;
    }
    return added;
}

// Returns a shared pointer, so the caller's description stays alive even if Add replaces it under
// the same key.
std::shared_ptr<ObjectTemplate> PrefabLibrary::Find(std::string_view key) const {
    auto it = templates.find(key);
    return it == templates.end() ? nullptr : it->second;
}

InstanceResult PrefabLibrary::Instantiate(std::string_view key, SceneObject& parent) {
    auto source = Find(key);
    if (source) return Build(source, nullptr, &parent);
    InstanceResult missing;
    missing.problems.push_back("no description " + Quote(key) + " to instantiate");
    Log::Error("{}{}", kTag, missing.problems.back());
    return missing;
}

InstanceResult PrefabLibrary::Instantiate(std::string_view key, Scene& scene) {
    auto source = Find(key);
    if (source) return Build(source, &scene, nullptr);
    InstanceResult missing;
    missing.problems.push_back("no description " + Quote(key) + " to instantiate");
    Log::Error("{}{}", kTag, missing.problems.back());
    return missing;
}

InstanceResult PrefabLibrary::Instantiate(const std::shared_ptr<ObjectTemplate>& source, SceneObject& parent) {
    return Build(source, nullptr, &parent);
}

InstanceResult PrefabLibrary::Instantiate(const std::shared_ptr<ObjectTemplate>& source, Scene& scene) {
    return Build(source, &scene, nullptr);
}

// All four Instantiate overloads end here with exactly one of scene and parent set. A null source
// can arrive from the overloads that take a description directly.
InstanceResult PrefabLibrary::Build(const std::shared_ptr<ObjectTemplate>& source, Scene* scene, SceneObject* parent) {
    if (!source) {
        InstanceResult none;
        none.problems.push_back("no description to instantiate");
        Log::Error("{}{}", kTag, none.problems.back());
        return none;
    }
    return TemplateBuilder(*this).Build(source, scene, parent);
}

// Returns the cached set, or makes it in two passes: first all asset objects, then their fields.
// Thus an asset may refer to one listed after it. The sets are held by unique_ptr, so the
// reference stays valid when the map grows during nested calls.
PrefabLibrary::AssetSet& PrefabLibrary::AssetsOf(const std::shared_ptr<ObjectTemplate>& source) {
    if (auto it = assetSets.find(source.get()); it != assetSets.end()) return *it->second;
    // Entered before its fields are set: assets of one description refer to each other.
    auto& set = *(assetSets[source.get()] = std::make_unique<AssetSet>());
    set.source = source;
    const std::string& key = source->Key();

    std::map<std::string, std::vector<std::string>> unknown;
    for (auto& entry : source->Assets()) {
        const AssetMaker* maker = TypeRegistry::FindAsset(entry.type);
        if (!maker) {
            set.unmade[entry.id] = entry.type;
            unknown[entry.type].push_back("asset " + Quote(entry.id));
            continue;
        }
        try {
            // The right side is evaluated first, so a make() that throws leaves no empty entry in
            // made.
            set.made[entry.id] = maker->make();
        } catch (const std::exception& e) {
            set.problems.push_back("asset " + Quote(entry.id) + " (" + entry.type + ") could not be made: " + e.what());
        }
    }
    FieldReaderContext context;
    // Data assets are not part of an instance, so there are no objects or components to find.
    context.findLocal = [](const std::string&, const std::string&) -> Object* { return nullptr; };
    // Asset references met while fields are set come back to AssetsOf with the same source and
    // find the entry made above, instead of starting over.
    context.findShared = [this, source](const nlohmann::json& reference, const std::type_info& wanted, std::string& error) {
        return ResolveShared(source, reference, wanted, error);
    };
    for (auto& entry : source->Assets()) {
        auto it = set.made.find(entry.id);
        if (it == set.made.end()) continue;
        FieldReader reader(entry.fields, context, "asset " + Quote(entry.id) + " (" + entry.type + ")", set.problems);
        try {
            it->second->VisitFields(reader);
            // Must follow VisitFields: only then is it known which keys no field has taken.
            reader.Finish();
        } catch (const std::exception& e) {
            // The asset stays in made with the fields set so far, and the problem is noted.
            set.problems.push_back("asset " + Quote(entry.id) + ": its fields could not be set: " + e.what());
        }
    }
    for (auto& [type, places] : unknown) {
        // FirstReportOf decides only about the log message; the type is added to unknownTypes
        // either way.
        if (FirstReportOf(type)) ReportUnknownType(key, "data asset", type, places);
        set.unknownTypes.push_back(type);
    }
    for (auto& problem : set.problems) Log::Warning("{}{}: {}", kTag, Quote(key), problem);
    return set;
}

// An empty id stands for the main asset. The result carries the problems of the whole set, so it
// can hold an asset and problems at once, including those of other assets in the description.
AssetResult PrefabLibrary::LoadAsset(std::string_view key, std::string_view id) {
    AssetResult result;
    auto source = Find(key);
    if (!source) {
        result.problems.push_back("no description " + Quote(key));
        Log::Error("{}{}", kTag, result.problems.back());
        return result;
    }
    std::string wanted(id.empty() ? std::string_view(source->MainAsset()) : id);
    if (wanted.empty()) {
        result.problems.push_back(Quote(key) + " names no main asset");
        Log::Error("{}{}", kTag, result.problems.back());
        return result;
    }
    AssetSet& set = AssetsOf(source);
    result.problems = set.problems;
    result.unknownTypes = set.unknownTypes;
    if (auto it = set.made.find(wanted); it != set.made.end()) {
        result.asset = it->second;
        return result;
    }
    if (auto it = set.unmade.find(wanted); it != set.unmade.end())
        result.problems.push_back(Quote(key) + ": the asset " + Quote(wanted) + " was not made: its type " +
                                  Quote(it->second) + " is unknown");
    else if (!source->FindAsset(wanted))
        result.problems.push_back(Quote(key) + " has no asset " + Quote(wanted));
    else
        result.problems.push_back(Quote(key) + ": the asset " + Quote(wanted) + " could not be made");
    Log::Error("{}{}", kTag, result.problems.back());
    return result;
}

SharedValue PrefabLibrary::ResolveShared(const std::shared_ptr<ObjectTemplate>& from, const nlohmann::json& reference,
                                         const std::type_info& wanted, std::string& error) {
    // Gives the text only if the reference has this one key and a string value. The pointer leads
    // into reference, so nothing is copied.
    auto text = [&](const char* kind) -> const std::string* {
        if (!reference.is_object() || reference.size() != 1) return nullptr;
        auto it = reference.find(kind);
        return it != reference.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    if (const std::string* id = text("asset")) {
        AssetSet& set = AssetsOf(from);
        if (auto it = set.made.find(*id); it != set.made.end()) {
            // The type handed back is taken from the asset object; wanted is not compared here and
            // matters only to the resource loader.
            const DataAsset& asset = *it->second;
            return SharedValue{it->second, &typeid(asset)};
        }
        if (auto it = set.unmade.find(*id); it != set.unmade.end())
            error = "the asset " + Quote(*id) + " was not made: its type " + Quote(it->second) + " is unknown";
        else
            error = "no asset " + Quote(*id) + " in " + Quote(from->Key());
        return {};
    }
    if (const std::string* key = text("template")) {
        // Shares the description itself, not an instance of it, as the library holds it at this
        // moment.
        if (auto found = Find(*key)) return SharedValue::Of(found);
        error = "no description " + Quote(*key);
        return {};
    }
    if (const std::string* path = text("resource")) {
        if (!resources) {
            error = "no resource loader for " + Quote(*path);
            return {};
        }
        return resources->Resolve(*path, wanted, error);
    }
    error = "expected {\"asset\": id}, {\"template\": key} or {\"resource\": path}";
    return {};
}

TypeCheck PrefabLibrary::CheckTypes(std::string_view start) const {
    TypeCheck check;
    // Keys enter seen when they are queued, so each is checked once and descriptions that name
    // each other still end: from A, B is queued, and B's mention of A is not inserted again.
    std::set<std::string, std::less<>> seen{std::string(start)};
    std::deque<std::string> queue{std::string(start)};
    while (!queue.empty()) {
        std::string key = queue.front();
        queue.pop_front();
        auto source = Find(key);
        if (!source) {
            // A missing key is noted and the walk goes on with the rest of the queue.
            check.missingKeys.push_back(key);
            Log::Warning("{}{} is named but not in the library", kTag, Quote(key));
            continue;
        }
        std::map<std::string, std::vector<std::string>> components, assets;
        std::function<void(const TemplateObject&)> walk = [&](const TemplateObject& object) {
            for (auto& c : object.components)
                if (!TypeRegistry::FindComponent(c.type)) components[c.type].push_back(c.location);
            for (auto& child : object.children) walk(child);
        };
        if (source->Root()) walk(*source->Root());
        for (auto& a : source->Assets())
            if (!TypeRegistry::FindAsset(a.type)) assets[a.type].push_back(a.location);
        // Both groups share one report path; comparing the address tells which kind of type is
        // meant.
        for (auto* group : {&components, &assets})
            for (auto& [type, places] : *group) {
                ReportUnknownType(key, group == &components ? "component" : "data asset", type, places);
                // The key is put before the location, because places from several descriptions
                // gather under one type, as in "exhibits/clock /root/components/0".
                for (auto& place : places) check.unknownTypes[type].push_back(key + " " + place);
            }
        for (auto& next : source->ReferencedKeys())
            if (seen.insert(next).second) queue.push_back(next);
    }
    return check;
}

}  // namespace eng
