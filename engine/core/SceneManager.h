#pragma once
// Scenes by name. The scene data of a name is a builder function registered with Define; loading
// builds the objects and then gives them their lifecycle calls (Component.h):
//
//   scenes.Define("Main", BuildMainScene);
//   scenes.LoadSceneAsync("Main");      // built, awake and announced in the next frame's scene phase
//   scenes.UnloadSceneAsync("Main");    // destroyed in the next frame's scene phase, then announced
//
// sceneLoaded runs after the Awake and OnEnable calls of the new scene, before its Start calls;
// sceneUnloaded runs after every component of the scene got OnDisable and OnDestroy.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Event.h"
#include "engine/core/Scene.h"

namespace eng {

class Engine;

class SceneManager {
public:
    using Builder = std::function<void(SceneBuilder&)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager();

    void Define(std::string name, Builder builder);
    bool IsDefined(const std::string& name) const;

    // Builds and loads a scene now (the host's start scene). Throws for an unknown name.
    Scene& LoadScene(const std::string& name);
    // Additive load in the next frame's scene phase. An unknown name is logged and never finishes.
    AsyncOperation LoadSceneAsync(const std::string& name);
    // Unload in the next frame's scene phase. A scene that is not loaded is logged and finishes.
    AsyncOperation UnloadSceneAsync(const std::string& name);

    Scene* GetSceneByName(const std::string& name) const;
    std::vector<Scene*> LoadedScenes() const;
    bool IsLoaded(const std::string& name) const { return GetSceneByName(name) != nullptr; }

    Event<Scene&> sceneLoaded;
    Event<Scene&> sceneUnloaded;

    // Called by the engine once a frame.
    void ProcessPending();
    // Unloads every scene at once (engine shutdown).
    void UnloadAll();

private:
    struct Request {
        bool load;
        std::string name;
        AsyncOperation operation;
    };
    Scene& BuildAndLoad(const std::string& name);
    void Unload(Scene& scene);

    Engine& engine;
    std::map<std::string, Builder> builders;
    std::vector<std::unique_ptr<Scene>> scenes;
    std::deque<Request> pending;
    int lastHandle = 0;
};

}  // namespace eng
