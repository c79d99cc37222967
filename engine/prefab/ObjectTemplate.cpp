/*
 * Turns the JSON text of a prefab or content description into an ObjectTemplate, or into a list of
 * located errors. Parse first has JsonReader check size, depth and syntax, then hands the document
 * to a one-use TemplateParser, which reads the assets, the object tree and the main asset in that
 * order and writes straight into the new template. The parser carries the error list, the object
 * count, the ids met and the references between assets through its recursion. Checking goes on
 * past an error where it can, so one run may report several.
 */
#include "engine/prefab/ObjectTemplate.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "engine/core/JsonReader.h"

namespace eng {

namespace {
using nlohmann::json;

constexpr int kTemplateFormatVersion = 1;

// Appends one key to a JSON pointer. The pointer syntax reserves '~' and '/', so both are escaped,
// and going character by character keeps the '~' of an escape from being escaped again. The key
// "a/b~c" under "/root" gives "/root/a~1b~0c".
std::string Pointer(const std::string& base, std::string_view key) {
    std::string out = base + "/";
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string Pointer(const std::string& base, size_t index) { return base + "/" + std::to_string(index); }


// A resource path names an entry of the content, relative and without "." or ".." steps.
bool IsCleanResourcePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    // The length 3 is given because the set ends in a NUL character, which a plain literal would
    // cut off.
    if (path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return false;
    size_t start = 0;
    // Walks the steps between slashes. The last step ends at path.size(), so start becomes size +
    // 1 and the loop stops. "a/../b" yields "a", then "..", and is refused; "a//b" is refused for
    // its empty middle step.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

bool HasControlCharacters(const std::string& s) {
    // Without the cast, the bytes of non-ASCII UTF-8 text would be negative where char is signed
    // and would count as control characters.
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}
}  // namespace

// Writes the private members of ObjectTemplate as its friend. It holds references to the template,
// the limits and the error list, so these must outlive it. The counters and id sets are never
// reset, so one parser serves one document.
class TemplateParser {
public:
    TemplateParser(ObjectTemplate& outIn, const TemplateLimits& limitsIn, std::vector<TemplateError>& errorsIn)
        : out(outIn), limits(limitsIn), errors(errorsIn) {}

    void Document(const json& doc) {
        if (!doc.is_object()) return Error("", "a description is a JSON object");
        OnlyKeys(doc, "", {"version", "root", "assets", "main"});
        auto version = doc.find("version");
        if (version == doc.end())
            Error("/version", "missing; this reader knows version " + std::to_string(kTemplateFormatVersion));
        else if (!version->is_number_integer() || version->get<std::int64_t>() != kTemplateFormatVersion)
            Error("/version", "version " + JsonText(*version) + " is not known; this reader knows version " +
                                  std::to_string(kTemplateFormatVersion));

        // Assets come before "main", because FindAsset looks "main" up among the assets already
        // stored in out.
        if (auto assets = doc.find("assets"); assets != doc.end()) ParseAssets(*assets, "/assets");
        if (auto root = doc.find("root"); root != doc.end()) {
            TemplateObject object;
            if (ParseObject(*root, "/root", 0, object)) out.root = std::move(object);
        }
        if (auto main = doc.find("main"); main != doc.end()) {
            if (!main->is_string()) Error("/main", "expected the id of an asset");
            else if (!out.FindAsset(main->get<std::string>()))
                Error("/main", "no asset \"" + main->get<std::string>() + "\" in this description");
            else out.mainAsset = main->get<std::string>();
        }
        if (!doc.contains("root") && !doc.contains("assets")) Error("", "a description needs \"root\" or \"assets\"");
        // Runs last, since an asset may name one listed after it and the uses of all assets must
        // be known.
        CheckAssetCycles();
    }

private:
    void Error(const std::string& where, std::string message) { errors.push_back({where, std::move(message)}); }

    void OnlyKeys(const json& object, const std::string& where, std::initializer_list<std::string_view> known) {
        // A misspelt key becomes an error here instead of being silently ignored.
        for (auto& [key, value] : object.items())
            if (std::find(known.begin(), known.end(), key) == known.end())
                Error(Pointer(where, key), "unknown key \"" + key + "\"");
    }

    // A short text: a name, an id, a type name or a key.
    bool Text(const json& object, const char* key, const std::string& where, std::string& target, bool required) {
        // Returns true only when target was set; otherwise target keeps its value. An optional key
        // that is absent also gives false, but without an error.
        auto it = object.find(key);
        if (it == object.end()) {
            if (required) Error(Pointer(where, key), "missing");
            return false;
        }
        std::string at = Pointer(where, key);
        // Error returns nothing, so the comma lets one statement note the error and return false.
        // The same form is used with other results below.
        if (!it->is_string()) return Error(at, "expected a text"), false;
        auto value = it->get<std::string>();
        if (value.empty()) return Error(at, "must not be empty"), false;
        if (value.size() > limits.maxNameLength)
            return Error(at, "longer than " + std::to_string(limits.maxNameLength) + " bytes"), false;
        if (HasControlCharacters(value)) return Error(at, "contains control characters"), false;
        target = std::move(value);
        return true;
    }

    // An absent key and a malformed value both give nullopt, but only the malformed one adds an
    // error.
    std::optional<Vector3> Vector(const json& object, const char* key, const std::string& where) {
        auto it = object.find(key);
        if (it == object.end()) return std::nullopt;
        float f[3];
        if (!Floats(*it, f, 3)) return Error(Pointer(where, key), "expected 3 finite numbers"), std::nullopt;
        return Vector3(f[0], f[1], f[2]);
    }

    // Needs exactly count numbers. On false, target may already be partly written, so callers must
    // not use it.
    bool Floats(const json& value, float* target, size_t count) {
        if (!value.is_array() || value.size() != count) return false;
        for (size_t i = 0; i < count; ++i) {
            if (!value[i].is_number()) return false;
            double d = value[i].get<double>();
            // The bound lies just below the largest float, about 3.4e38, so the cast below cannot
            // turn a finite double into infinity.
            if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return false;
            target[i] = static_cast<float>(d);
        }
        return true;
    }

    // Accepts either spelling of a rotation and returns nullopt when neither is given, which
    // leaves the value unset.
    std::optional<Quaternion> Rotation(const json& object, const std::string& where) {
        bool hasQuaternion = object.contains("rotation"), hasEuler = object.contains("eulerAngles");
        if (hasQuaternion && hasEuler) {
            Error(Pointer(where, "eulerAngles"), "give \"rotation\" or \"eulerAngles\", not both");
            return std::nullopt;
        }
        if (hasEuler) {
            if (auto degrees = Vector(object, "eulerAngles", where)) return Quaternion::Euler(*degrees);
            return std::nullopt;
        }
        if (!hasQuaternion) return std::nullopt;
        float q[4];
        // The const operator[] needs the key to exist, which hasQuaternion has established.
        if (!Floats(object["rotation"], q, 4)) {
            Error(Pointer(where, "rotation"), "expected 4 finite numbers (x, y, z, w)");
            return std::nullopt;
        }
        // Computed in double, because the square of a component near 3e38 would overflow a float.
        double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
        // Keeps the division below away from zero. Any longer quaternion is scaled to unit length:
        // (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1).
        if (length < 1e-6) {
            Error(Pointer(where, "rotation"), "a rotation of length zero");
            return std::nullopt;
        }
        auto n = [&](float v) { return static_cast<float>(v / length); };
        return Quaternion(n(q[0]), n(q[1]), n(q[2]), n(q[3]));
    }

    // The caller picks the set in which the id must be unique. Objects and components use separate
    // sets, so an object and a component may share an id. A missing id is allowed and is not
    // entered.
    void Id(const json& object, const std::string& where, std::set<std::string>& seen, std::string& target) {
        if (!Text(object, "id", where, target, false)) return;
        if (!seen.insert(target).second) Error(Pointer(where, "id"), "the id \"" + target + "\" is used twice");
    }

    // Returns false only when the entry is no JSON object or passes the depth or count limit.
    // Errors in its parts are noted and it still returns true, so the rest of the tree is checked
    // too.
    bool ParseObject(const json& value, const std::string& where, int depth, TemplateObject& object) {
        if (!value.is_object()) return Error(where, "an object entry is a JSON object"), false;
        // The root has depth 0, so with a limit of 32 an object 32 levels below it is accepted and
        // one at level 33 is refused.
        if (depth > limits.maxObjectDepth)
            return Error(where, "objects nested deeper than " + std::to_string(limits.maxObjectDepth)), false;
        if (++objectCount > limits.maxObjects)
            return Error(where, "more than " + std::to_string(limits.maxObjects) + " objects"), false;
        OnlyKeys(value, where,
                 {"id", "name", "active", "position", "rotation", "eulerAngles", "scale", "template", "components",
                  "children"});
        object.location = where;
        Id(value, where, objectIds, object.id);
        // Must come before the name: only an object without a template key has to give one, as an
        // instance can take the name of the description it nests.
        if (Text(value, "template", where, object.templateKey, false)) Reference(object.templateKey);
        std::string name;
        if (Text(value, "name", where, name, object.templateKey.empty())) object.name = name;
        if (auto it = value.find("active"); it != value.end()) {
            if (it->is_boolean()) object.active = it->get<bool>();
            else Error(Pointer(where, "active"), "expected true or false");
        }
        object.position = Vector(value, "position", where);
        object.rotation = Rotation(value, where);
        object.scale = Vector(value, "scale", where);

        if (auto it = value.find("components"); it != value.end()) {
            std::string at = Pointer(where, "components");
            if (!it->is_array()) {
                Error(at, "expected a list");
            } else if (it->size() > limits.maxComponentsPerObject) {
                Error(at, "more than " + std::to_string(limits.maxComponentsPerObject) + " components on one object");
            } else {
                for (size_t i = 0; i < it->size(); ++i) {
                    TemplateComponent component;
                    if (ParseComponent((*it)[i], Pointer(at, i), component)) object.components.push_back(std::move(component));
                }
            }
        }
        if (auto it = value.find("children"); it != value.end()) {
            std::string at = Pointer(where, "children");
            if (!it->is_array()) return Error(at, "expected a list"), true;
            for (size_t i = 0; i < it->size(); ++i) {
                TemplateObject child;
                if (ParseObject((*it)[i], Pointer(at, i), depth + 1, child)) object.children.push_back(std::move(child));
                // Each enclosing loop sees the same count and stops as well, so passing the limit
                // is reported once and not for every remaining sibling.
                if (objectCount > limits.maxObjects) break;
            }
        }
        return true;
    }

    bool ParseComponent(const json& value, const std::string& where, TemplateComponent& component) {
        if (!value.is_object()) return Error(where, "a component entry is a JSON object"), false;
        OnlyKeys(value, where, {"id", "type", "enabled", "fields"});
        component.location = where;
        Id(value, where, componentIds, component.id);
        Text(value, "type", where, component.type, true);
        if (auto it = value.find("enabled"); it != value.end()) {
            if (it->is_boolean()) component.enabled = it->get<bool>();
            else Error(Pointer(where, "enabled"), "expected true or false");
        }
        // Passes no list for asset uses: the cycle check concerns only references from one asset
        // to another.
        Fields(value, where, component.fields, nullptr);
        return true;
    }

    void ParseAssets(const json& value, const std::string& where) {
        if (!value.is_array()) return Error(where, "expected a list");
        if (value.size() > limits.maxAssets) return Error(where, "more than " + std::to_string(limits.maxAssets) + " assets");
        std::set<std::string> ids;
        for (size_t i = 0; i < value.size(); ++i) {
            std::string at = Pointer(where, i);
            const json& entry = value[i];
            if (!entry.is_object()) {
                Error(at, "an asset entry is a JSON object");
                continue;
            }
            OnlyKeys(entry, at, {"id", "type", "fields"});
            TemplateAsset asset;
            asset.location = at;
            // An id that Text refused is not entered in the set, so it cannot also be reported as
            // a duplicate.
            if (Text(entry, "id", at, asset.id, true) && !ids.insert(asset.id).second)
                Error(Pointer(at, "id"), "the id \"" + asset.id + "\" is used twice");
            Text(entry, "type", at, asset.type, true);
            std::vector<std::string> uses;
            Fields(entry, at, asset.fields, &uses);
            // Stored even when uses is empty, because CheckAssetCycles takes an entry in this map
            // to mean that the asset exists.
            assetUses[asset.id] = std::move(uses);
            out.assets.push_back(std::move(asset));
        }
    }

    void Fields(const json& entry, const std::string& where, json& target, std::vector<std::string>* uses) {
        auto it = entry.find("fields");
        if (it == entry.end()) return;
        std::string at = Pointer(where, "fields");
        if (!it->is_object()) return Error(at, "expected an object of field values");
        // The values are copied as raw JSON. Whether they suit the fields of the type is found out
        // only when a FieldReader sets them; only the shared references are checked here.
        target = *it;
        ScanReferences(*it, at, uses);
    }

    // Checks the shared references inside field values and notes the descriptions and assets
    // they name.
    void ScanReferences(const json& value, const std::string& where, std::vector<std::string>* uses) {
        if (value.is_array()) {
            for (size_t i = 0; i < value.size(); ++i) ScanReferences(value[i], Pointer(where, i), uses);
            return;
        }
        if (!value.is_object()) return;
        // Only an object with exactly one key can be a reference. {"template": "a"} is one, while
        // {"template": "a", "size": 2} is ordinary data and its values are scanned in turn.
        // {"object": id} and {"component": id} pass through here unchecked.
        if (value.size() == 1) {
            auto first = value.begin();
            const std::string& kind = first.key();
            const json& target = first.value();
            if (kind == "template" || kind == "resource" || kind == "asset") {
                std::string at = Pointer(where, kind);
                if (!target.is_string() || target.get<std::string>().empty() ||
                    target.get<std::string>().size() > limits.maxNameLength ||
                    HasControlCharacters(target.get<std::string>()))
                    return Error(at, "expected a non-empty text of at most " + std::to_string(limits.maxNameLength) + " bytes");
                auto text = target.get<std::string>();
                if (kind == "template") Reference(text);
                if (kind == "resource" && !IsCleanResourcePath(text))
                    Error(at, "\"" + text + "\" is not a relative resource path");
                if (kind == "asset" && uses) uses->push_back(text);
                return;
            }
        }
        for (auto& [key, item] : value.items()) ScanReferences(item, Pointer(where, key), uses);
    }

    void Reference(const std::string& key) {
        // A linear search in place of a set keeps the keys in order of first appearance, without
        // duplicates.
        if (std::find(out.referencedKeys.begin(), out.referencedKeys.end(), key) == out.referencedKeys.end())
            out.referencedKeys.push_back(key);
    }

    // Assets hold each other by shared pointers: a cycle would never be freed.
    void CheckAssetCycles() {
        // Depth-first search over assetUses; an id not yet reached reads as 0. For a > b > c > a,
        // the path holds a, b, c when c names a, whose state is 1, so a cycle is found. An asset
        // that names itself is caught the same way.
        std::map<std::string, int> state;  // 1 on the path, 2 done
        std::vector<std::string> path;
        std::function<bool(const std::string&)> visit = [&](const std::string& id) {
            state[id] = 1;
            path.push_back(id);
            for (auto& next : assetUses[id]) {
                if (!assetUses.count(next)) continue;  // unknown ids are reported when fields are set
                if (state[next] == 1) {
                    std::string chain;
                    // Starts the text at the repeated asset, leaving out the assets that merely
                    // led to the cycle: with the path x, a, b and next a, it reads "a" > "b" >
                    // "a".
                    auto from = std::find(path.begin(), path.end(), next);
                    for (auto it = from; it != path.end(); ++it) chain += "\"" + *it + "\" > ";
                    const TemplateAsset* asset = out.FindAsset(next);
                    Error(asset ? asset->location : "/assets", "assets refer to each other in a cycle: " + chain + "\"" + next + "\"");
                    return false;
                }
                // An asset in state 2 is skipped, so two assets may share a third without this
                // counting as a cycle. False from an inner visit ends the whole search, so only
                // the first cycle is reported.
                if (state[next] == 0 && !visit(next)) return false;
            }
            path.pop_back();
            state[id] = 2;
            return true;
        };
        // Starts from every asset not reached yet, since the references need not connect them all.
        for (auto& asset : out.assets)
            if (state[asset.id] == 0 && !visit(asset.id)) return;
    }

    ObjectTemplate& out;
    const TemplateLimits& limits;
    std::vector<TemplateError>& errors;
    size_t objectCount = 0;
    std::set<std::string> objectIds, componentIds;
    std::map<std::string, std::vector<std::string>> assetUses;
};

TemplateParseResult ObjectTemplate::Parse(std::string key, std::string_view text, const TemplateLimits& limits) {
    TemplateParseResult result;
    JsonError error;
    auto doc = JsonReader::Parse(text, {limits.maxTextBytes, limits.maxJsonDepth}, error);
    // Without a JSON document there is nothing to check further, so each of these failures returns
    // a single error. Past the switch, doc can be dereferenced.
    switch (error.kind) {
        case JsonError::Kind::None: break;
        case JsonError::Kind::TooLarge:
            result.errors.push_back({"", "the description is " + std::to_string(text.size()) + " bytes, more than " +
                                             std::to_string(limits.maxTextBytes)});
            return result;
        case JsonError::Kind::TooDeep:
            result.errors.push_back({"", "nested deeper than " + std::to_string(limits.maxJsonDepth) + " levels at " +
                                             error.Place()});
            return result;
        case JsonError::Kind::Syntax:
            result.errors.push_back({"", "not valid JSON: parse error at " + error.Place() + ": " + error.reason});
            return result;
    }
    auto parsed = std::make_shared<ObjectTemplate>();
    parsed->key = std::move(key);
    TemplateParser(*parsed, limits, result.errors).Document(*doc);
    // With any error value stays null and the partly filled template is dropped.
    if (result.errors.empty()) result.value = std::move(parsed);
    return result;
}

// Returns the first match, or null. The pointer leads into the assets vector and is valid only as
// long as the template lives.
const TemplateAsset* ObjectTemplate::FindAsset(std::string_view id) const {
    for (auto& asset : assets)
        if (asset.id == id) return &asset;
    return nullptr;
}

}  // namespace eng
