#pragma once
// The descriptions the app knows, by key, and the front door for building from them:
//
//   eng::PrefabLibrary library;
//   library.AddFolder("demo/content-src/ar");                 // or Add(key, text) from a bundle
//   auto built = library.Instantiate("exhibits/clock", trackedImageObject);
//   auto root = library.LoadAsset("ARContent");           // a content description's main asset
//
// Instances: objects are made first, then components through the TypeRegistry, then every field
// is set, so references within one description resolve in either direction. The instance root is
// kept inactive until its fields are set, so Awake sees a complete instance. A component or
// asset type that nobody registered is reported by name (one warning per type for the life of the
// library, listing where the first build met it) and left out; the rest is built. Field problems are warnings naming the object path and
// the field. Data assets of a description are made once and shared by all its instances.
//
// Keys are names, never paths: the content system hands descriptions over as text.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/prefab/DataAsset.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/SharedValue.h"

namespace eng {

class Scene;
class SceneObject;

struct InstanceResult {
    SceneObject* root = nullptr;  // null when the description has no objects
    std::vector<std::string> problems;      // as logged, without the tag
    std::vector<std::string> unknownTypes;  // sorted, each once
};

struct AssetResult {
    std::shared_ptr<DataAsset> asset;  // null when it could not be made
    std::vector<std::string> problems;
    std::vector<std::string> unknownTypes;
};

// The types named by a description and every description it reaches that no registration knows.
struct TypeCheck {
    // Type name -> where it is named ("exhibits/clock /root/components/0").
    std::map<std::string, std::vector<std::string>> unknownTypes;
    std::vector<std::string> missingKeys;  // descriptions named but not in the library
    bool Complete() const { return unknownTypes.empty() && missingKeys.empty(); }
};

class PrefabLibrary {
public:
    explicit PrefabLibrary(TemplateLimits limits = {});
    ~PrefabLibrary();
    PrefabLibrary(const PrefabLibrary&) = delete;
    PrefabLibrary& operator=(const PrefabLibrary&) = delete;

    // Parses `text` and keeps it under `key`, replacing an earlier description of that key. A
    // description with errors is refused with one error line each; what was stored stays.
    TemplateParseResult Add(const std::string& key, std::string_view text);
    // Adds every "*.json" file below `folder`, keyed by its path relative to the folder without
    // ".json" ("exhibits/clock"). Returns how many were added.
    size_t AddFolder(const std::filesystem::path& folder);

    std::shared_ptr<ObjectTemplate> Find(std::string_view key) const;
    const TemplateLimits& Limits() const { return limits; }
    size_t Count() const { return templates.size(); }

    // Loads {"resource": path} values; without one, such fields are reported and stay empty.
    void SetResourceResolver(std::shared_ptr<ResourceResolver> resolver) { resources = std::move(resolver); }

    InstanceResult Instantiate(std::string_view key, SceneObject& parent);
    InstanceResult Instantiate(std::string_view key, Scene& scene);
    InstanceResult Instantiate(const std::shared_ptr<ObjectTemplate>& source, SceneObject& parent);
    InstanceResult Instantiate(const std::shared_ptr<ObjectTemplate>& source, Scene& scene);

    // The asset `id` of a description (its "main" asset when `id` is empty), made on first use.
    AssetResult LoadAsset(std::string_view key, std::string_view id = {});

    // Walks the description and every one it names; logs one warning per unknown type.
    TypeCheck CheckTypes(std::string_view key) const;

    // True the first time this library's instances or assets meet the unknown type `type`: a
    // missing type is reported once for the life of the library, not on every instance.
    bool FirstReportOf(const std::string& type) { return reportedTypes.insert(type).second; }

    // For the instance builder: the value of a shared reference met in a field of `from`.
    SharedValue ResolveShared(const std::shared_ptr<ObjectTemplate>& from, const nlohmann::json& reference,
                              const std::type_info& wanted, std::string& error);

    static constexpr const char* kTag = "[Prefab] ";

private:
    struct AssetSet;
    AssetSet& AssetsOf(const std::shared_ptr<ObjectTemplate>& source);
    InstanceResult Build(const std::shared_ptr<ObjectTemplate>& source, Scene* scene, SceneObject* parent);

    TemplateLimits limits;
    std::map<std::string, std::shared_ptr<ObjectTemplate>, std::less<>> templates;
    std::map<const ObjectTemplate*, std::unique_ptr<AssetSet>> assetSets;
    std::shared_ptr<ResourceResolver> resources;
    std::set<std::string, std::less<>> reportedTypes;
};

// Logs one warning for an unknown type: `"key": unknown <kind> type "T" at <places>; left out`.
void ReportUnknownType(const std::string& key, const char* kind, const std::string& type,
                       const std::vector<std::string>& places);

}  // namespace eng
