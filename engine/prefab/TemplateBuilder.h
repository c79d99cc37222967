#pragma once
// One instantiation of a description (PrefabLibrary::Instantiate is the way in): objects and
// components first, fields second, then the instance root is activated. Nested instances
// ({"template": key} on an object) are built in place with their own ids; a description that
// would contain itself is refused at that object and the rest is built.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/prefab/FieldReader.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"

namespace eng {

class Component;
class Scene;
class SceneObject;

class TemplateBuilder {
public:
    explicit TemplateBuilder(PrefabLibrary& libraryIn) : library(libraryIn) {}

    // Builds under `parent`, or as a root of `scene` when `parent` is null.
    InstanceResult Build(const std::shared_ptr<ObjectTemplate>& source, Scene* scene, SceneObject* parent);

private:
    // The ids of one description within the instance (a nested instance has its own).
    struct Scope {
        std::shared_ptr<ObjectTemplate> source;
        std::map<std::string, SceneObject*> objects;
        std::map<std::string, Component*> components;
        std::map<std::string, std::vector<std::string>> unknownTypes;  // type -> object paths
        std::vector<std::string> problems;
        FieldReaderContext context;
    };
    struct PendingFields {
        Scope* scope;
        Component* component;
        const TemplateComponent* entry;
        std::string where;
    };

    Scope& NewScope(const std::shared_ptr<ObjectTemplate>& source);
    void BuildObject(Scope& scope, SceneObject& target, const TemplateObject& entry);
    void ApplyNested(Scope& scope, SceneObject& target, const TemplateObject& entry);
    void AddComponents(Scope& scope, SceneObject& target, const TemplateObject& entry);
    void SetFields();
    void Report(InstanceResult& result);
    std::string PathOf(const SceneObject& object) const;

    PrefabLibrary& library;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<PendingFields> pending;
    std::vector<std::string> keyStack;  // descriptions being built, outermost first
    SceneObject* instanceRoot = nullptr;
    size_t objectCount = 0;
    bool objectLimitReported = false;
    bool rootActive = true;
};

}  // namespace eng
