#pragma once
// A parsed prefab or content description (the format is in README.md beside this file): a tree
// of objects with their components by type name and "fields" objects, and data assets with ids.
// The template is plain, immutable data; PrefabLibrary builds instances and assets from it.
//
//   auto parsed = eng::ObjectTemplate::Parse("exhibits/clock", text);
//   if (!parsed) for (auto& e : parsed.errors) eng::Log::Error(e.Text());
//
// Parsing never throws. Every problem is an error with a JSON-pointer location
// ("/root/children/1/components/0/type"); a description with any error is refused whole.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace eng {

struct TemplateLimits {
    size_t maxTextBytes = 4u << 20;
    int maxJsonDepth = 64;      // brackets within brackets, anywhere in the text
    int maxObjectDepth = 32;    // the object tree below "root"
    size_t maxObjects = 10000;  // objects in one description
    size_t maxComponentsPerObject = 64;
    size_t maxAssets = 4096;
    size_t maxNameLength = 256;  // names, ids, type names, template keys, resource paths
    // When instantiating: nested instances within nested instances, and all objects of one
    // instance, so that descriptions that nest each other many times cannot run away.
    size_t maxInstanceNesting = 16;
    size_t maxInstanceObjects = 100000;
};

struct TemplateError {
    std::string location;  // a JSON pointer into the description ("" for the whole text)
    std::string message;
    std::string Text() const { return (location.empty() ? std::string("/") : location) + ": " + message; }
};

struct TemplateComponent {
    std::string id;  // optional; the target of {"component": id}
    std::string type;
    bool enabled = true;
    nlohmann::json fields = nlohmann::json::object();
    std::string location;
};

struct TemplateObject {
    std::string id;  // optional; the target of {"object": id}
    // Unset values keep the default, or the nested description's own value for an instance.
    std::optional<std::string> name;
    std::optional<bool> active;
    std::optional<Vector3> position;
    std::optional<Quaternion> rotation;
    std::optional<Vector3> scale;
    // Set: this object is an instance of the description with this key; the components and
    // children listed here are added to that instance's root.
    std::string templateKey;
    std::vector<TemplateComponent> components;
    std::vector<TemplateObject> children;
    std::string location;
};

struct TemplateAsset {
    std::string id;
    std::string type;
    nlohmann::json fields = nlohmann::json::object();
    std::string location;
};

class ObjectTemplate;

struct TemplateParseResult {
    std::shared_ptr<ObjectTemplate> value;  // null when there are errors
    std::vector<TemplateError> errors;
    explicit operator bool() const { return value != nullptr; }
};

class ObjectTemplate {
public:
    static TemplateParseResult Parse(std::string key, std::string_view text, const TemplateLimits& limits = {});

    const std::string& Key() const { return key; }
    // The object tree of a prefab; empty for a description that holds data assets only.
    const std::optional<TemplateObject>& Root() const { return root; }
    const std::vector<TemplateAsset>& Assets() const { return assets; }
    const TemplateAsset* FindAsset(std::string_view id) const;
    // The id of the asset the description stands for ("main"); empty when it names none.
    const std::string& MainAsset() const { return mainAsset; }
    // Keys of the other descriptions this one names, as instances or {"template": key} values,
    // in the order they first appear.
    const std::vector<std::string>& ReferencedKeys() const { return referencedKeys; }

private:
    friend class TemplateParser;
    std::string key;
    std::optional<TemplateObject> root;
    std::vector<TemplateAsset> assets;
    std::string mainAsset;
    std::vector<std::string> referencedKeys;
};

}  // namespace eng
