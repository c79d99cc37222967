#pragma once
// Helpers shared by the tests of the AR aids: templates by name and components added with their
// fields set before they wake.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/prefab/ObjectTemplate.h"

namespace test {

// A template whose root is an empty object of that name.
inline std::shared_ptr<eng::ObjectTemplate> NamedTemplate(const std::string& name) {
    auto parsed = eng::ObjectTemplate::Parse("templates/" + name,
                                             R"({"version": 1, "root": {"name": ")" + name + R"("}})");
    EXPECT_TRUE(parsed) << (parsed.errors.empty() ? "" : parsed.errors.front().Text());
    return parsed.value;
}

// A new root object of `scene`, inactive until `Wake` so that fields can be set before Awake.
class Staged {
public:
    Staged(eng::Scene& scene, std::string name) : object(scene.CreateRoot(std::move(name))) { object.SetActive(false); }
    template <class T>
    T& Add() {
        return object.Add<T>();
    }
    eng::SceneObject& Wake() {
        object.SetActive(true);
        return object;
    }
    eng::SceneObject& object;
};

}  // namespace test
