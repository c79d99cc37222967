/*
 * Turns a description into live scene objects by walking its entries top down. BuildObject fills
 * in one object and recurses into its children; where an entry names another description,
 * ApplyNested leads back into BuildObject on the same object with a new scope. AddComponents makes
 * components but only queues their fields in `pending`, which SetFields works through once the
 * whole tree stands. Problems gather in the scopes until Report logs them, so Report has to run
 * after SetFields.
 */
#include "engine/prefab/TemplateBuilder.h"

#include <algorithm>
#include <exception>
#include <set>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/TypeRegistry.h"

namespace eng {

// Each Scope has its own allocation because the callbacks and `pending` keep its address while
// `scopes` grows. Holding `source` keeps the entries that `pending` points to alive.
TemplateBuilder::Scope& TemplateBuilder::NewScope(const std::shared_ptr<ObjectTemplate>& source) {
    scopes.push_back(std::make_unique<Scope>());
    Scope& scope = *scopes.back();
    scope.source = source;
    // The scope outlives every reader that uses these callbacks: fields are set within Build.
    scope.context.findLocal = [&scope](const std::string& kind, const std::string& id) -> Object* {
        if (kind == "object") {
            auto it = scope.objects.find(id);
            return it == scope.objects.end() ? nullptr : it->second;
        }
        // Any kind other than "object" is looked up here. A component that could not be made never
        // got its id entered, so references to it find null.
        auto it = scope.components.find(id);
        return it == scope.components.end() ? nullptr : it->second;
    };
    scope.context.findShared = [this, &scope](const nlohmann::json& reference, const std::type_info& wanted,
                                              std::string& error) {
        return library.ResolveShared(scope.source, reference, wanted, error);
    };
    return scope;
}

// `scene` must be set when `parent` is null. Use a fresh builder for each call, since scopes,
// objectCount and rootActive are not reset.
InstanceResult TemplateBuilder::Build(const std::shared_ptr<ObjectTemplate>& source, Scene* scene, SceneObject* parent) {
    InstanceResult result;
    if (!source->Root()) {
        std::string text = "\"" + source->Key() + "\" has no objects to instantiate";
        Log::Error("{}{}", PrefabLibrary::kTag, text);
        result.problems.push_back(text);
        return result;
    }
    SceneObject& root = parent ? parent->CreateChild("") : scene->CreateRoot("");
    // Inactive while it is built: nothing wakes before its fields are set.
    root.SetActive(false);
    instanceRoot = &root;
    keyStack.push_back(source->Key());
    BuildObject(NewScope(source), root, *source->Root());
    keyStack.pop_back();
    SetFields();
    Report(result);
    result.root = &root;
    root.SetActive(rootActive);
    return result;
}

void TemplateBuilder::BuildObject(Scope& scope, SceneObject& target, const TemplateObject& entry) {
    // The nested description goes first, so that this entry's name, transform and active flag
    // override it and this entry's components and children add to it.
    if (!entry.templateKey.empty()) ApplyNested(scope, target, entry);
    if (entry.name) target.SetName(*entry.name);
    auto& transform = target.GetTransform();
    if (entry.position) transform.localPosition = *entry.position;
    if (entry.rotation) transform.localRotation = *entry.rotation;
    if (entry.scale) transform.localScale = *entry.scale;
    if (entry.active) {
        // The root has to stay inactive for now, so its flag waits in rootActive until Build ends.
        if (&target == instanceRoot) rootActive = *entry.active;
        else target.SetActive(*entry.active);
    }
    if (!entry.id.empty()) scope.objects[entry.id] = &target;
    AddComponents(scope, target, entry);
    for (auto& child : entry.children) {
        // The root is not counted, and a nested root reuses its entry's object: a limit of 3
        // allows the root and three more. Once exceeded, the count stays over the limit, so the
        // calling loops also stop at their next child.
        if (++objectCount > library.Limits().maxInstanceObjects) {
            if (!objectLimitReported)
                scope.problems.push_back(child.location + ": the instance stops at " +
                                         std::to_string(library.Limits().maxInstanceObjects) + " objects");
            objectLimitReported = true;
            return;
        }
        BuildObject(scope, target.CreateChild(child.name.value_or("")), child);
    }
}

void TemplateBuilder::ApplyNested(Scope& scope, SceneObject& target, const TemplateObject& entry) {
    const std::string& key = entry.templateKey;
    std::string where = entry.location + " (" + (entry.name ? *entry.name : key) + ")";
    auto nested = library.Find(key);
    // A refusal leaves out only the nested content; BuildObject still applies the entry's own
    // values, components and children.
    if (!nested) return scope.problems.push_back(where + ": no description \"" + key + "\" to instantiate");
    // Only descriptions still being built are on the stack, so siblings may share a key. If "a"
    // holds "b" and "b" names "a", the chain reads "a" > "b" > "a".
    if (std::find(keyStack.begin(), keyStack.end(), key) != keyStack.end()) {
        std::string chain;
        for (auto& k : keyStack) chain += "\"" + k + "\" > ";
        return scope.problems.push_back(where + ": the instance of \"" + key + "\" is refused, it would contain itself: " +
                                        chain + "\"" + key + "\"");
    }
    // The outermost key counts too: with a limit of 2, the second nested level sees size 2 and
    // passes, the third sees 3 and is refused.
    if (keyStack.size() > library.Limits().maxInstanceNesting)
        return scope.problems.push_back(where + ": the instance of \"" + key + "\" is refused, nested deeper than " +
                                        std::to_string(library.Limits().maxInstanceNesting) + " instances");
    if (!nested->Root()) return scope.problems.push_back(where + ": \"" + key + "\" has no objects to instantiate");
    keyStack.push_back(key);
    BuildObject(NewScope(nested), target, *nested->Root());
    keyStack.pop_back();
}

void TemplateBuilder::AddComponents(Scope& scope, SceneObject& target, const TemplateObject& entry) {
    for (auto& component : entry.components) {
        const auto* maker = TypeRegistry::FindComponent(component.type);
        if (!maker) {
            scope.unknownTypes[component.type].push_back(PathOf(target));
            continue;
        }
        Component* made = nullptr;
        try {
            made = &(*maker)(target);
        } catch (const std::exception& e) {
            scope.problems.push_back(PathOf(target) + " (" + component.type + ") could not be made: " + e.what());
            continue;
        }
        if (!component.enabled) made->SetEnabled(false);
        if (!component.id.empty()) scope.components[component.id] = made;
        pending.push_back({&scope, made, &component, PathOf(target) + " (" + component.type + ")"});
    }
}

void TemplateBuilder::SetFields() {
    for (auto& p : pending) {
        FieldReader reader(p.entry->fields, p.scope->context, p.where, p.scope->problems);
        try {
            // A std::exception costs this component its remaining fields; the rest of the queue is
            // still worked through.
            p.component->VisitFields(reader);
            reader.Finish();
        } catch (const std::exception& e) {
            p.scope->problems.push_back(p.where + ": its fields could not be set: " + e.what());
        }
    }
    pending.clear();
}

void TemplateBuilder::Report(InstanceResult& result) {
    // Nested instances of one description share their lines.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> byKey;
    for (auto& scope : scopes)
        for (auto& [type, places] : scope->unknownTypes) {
            auto& all = byKey[scope->source->Key()][type];
            all.insert(all.end(), places.begin(), places.end());
        }
    std::set<std::string> unknown;
    for (auto& [key, types] : byKey)
        for (auto& [type, places] : types) {
            // The first key in map order claims the warning: a type unknown in both "a" and "b" is
            // logged for "a" only. The result lists the type even if an earlier instance reported
            // it.
            if (library.FirstReportOf(type)) ReportUnknownType(key, "component", type, places);
            unknown.insert(type);
        }
    for (auto& scope : scopes) {
        const std::string& key = scope->source->Key();
        for (auto& problem : scope->problems) {
            std::string text = "\"" + key + "\": " + problem;
            Log::Warning("{}{}", PrefabLibrary::kTag, text);
            result.problems.push_back(std::move(text));
        }
    }
    result.unknownTypes.assign(unknown.begin(), unknown.end());
}

// Stops at the instance root, whatever lies above it: "Hand" in "Face" in the root "Clock" gives
// "Clock/Face/Hand".
std::string TemplateBuilder::PathOf(const SceneObject& object) const {
    std::string path = object.Name();
    for (const SceneObject* o = &object; o != instanceRoot && o->Parent(); o = o->Parent())
        path = o->Parent()->Name() + "/" + path;
    return path;
}

}  // namespace eng
