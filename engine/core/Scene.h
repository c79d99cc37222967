#pragma once
// A loaded scene: a name and its root objects. Scenes are made by the SceneManager from the
// builder functions registered for their names (the scene data) and loaded additively.

#include <memory>
#include <string>
#include <vector>

namespace eng {

class SceneObject;

class Scene {
public:
    Scene(std::string name, int handle);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name; }
    int Handle() const { return handle; }
    bool IsLoaded() const { return loaded; }

    SceneObject& CreateRoot(std::string objectName);
    size_t RootCount() const { return roots.size(); }
    SceneObject& Root(size_t index) const { return *roots.at(index); }
    // The first object with this name, depth-first over the roots; null when there is none.
    SceneObject* Find(std::string_view objectName) const;

private:
    friend class SceneManager;
    friend class SceneObject;
    friend class Engine;

    std::string name;
    int handle;
    bool loaded = false;
    bool unloading = false;
    std::vector<std::unique_ptr<SceneObject>> roots;
};

// What a scene builder function receives: the scene being built. Objects made here wait for the
// scene's load to get their lifecycle calls.
class SceneBuilder {
public:
    explicit SceneBuilder(Scene& sceneIn) : scene(sceneIn) {}
    SceneObject& Object(std::string name) { return scene.CreateRoot(std::move(name)); }
    Scene& GetScene() { return scene; }

private:
    Scene& scene;
};

}  // namespace eng
