/*
 * Builds scenes from registered functions, activates them through the engine and tears them down
 * again. Asynchronous requests wait in one queue that ProcessPending works through in order, while
 * LoadScene builds at once; both end in BuildAndLoad. The loaded and unloading flags decide what
 * the lookups return, so the order in which they change matters to callbacks that run in between.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace eng {

SceneManager::SceneManager(Engine& engineIn) : engine(engineIn) {}

SceneManager::~SceneManager() = default;

void SceneManager::Define(std::string name, Builder builder) { builders[std::move(name)] = std::move(builder); }

bool SceneManager::IsDefined(const std::string& name) const { return builders.count(name) != 0; }

Scene& SceneManager::LoadScene(const std::string& name) {
    if (!IsDefined(name)) throw std::invalid_argument("Scene '" + name + "' is not defined");
    return BuildAndLoad(name);
}

AsyncOperation SceneManager::LoadSceneAsync(const std::string& name) {
    AsyncOperation operation;
    if (!IsDefined(name)) {
        Log::Error("Scene '{}' cannot be loaded: no scene of that name is defined", name);
        return operation;
    }
    pending.push_back({true, name, operation});
    return operation;
}

AsyncOperation SceneManager::UnloadSceneAsync(const std::string& name) {
    AsyncOperation operation;
    // The name is not checked yet: a load queued earlier may have made the scene by the time this
    // request runs.
    pending.push_back({false, name, operation});
    return operation;
}

Scene* SceneManager::GetSceneByName(const std::string& name) const {
    // One name can be loaded more than once; the oldest usable scene is returned, so it is also
    // the first to be unloaded.
    for (auto& s : scenes)
        if (s->name == name && s->loaded && !s->unloading) return s.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes)
        if (s->loaded && !s->unloading) out.push_back(s.get());
    return out;
}

void SceneManager::ProcessPending() {
    std::deque<Request> requests;
    // Requests queued by callbacks during this loop land in the emptied queue and wait for the
    // next call, and the loop never walks a container that is growing.
    requests.swap(pending);
    for (auto& request : requests) {
        if (request.load) {
            BuildAndLoad(request.name);
        } else if (Scene* scene = GetSceneByName(request.name)) {
            Unload(*scene);
        } else {
            Log::Warning("Scene '{}' cannot be unloaded: it is not loaded", request.name);
        }
        request.operation.Finish();
    }
}

Scene& SceneManager::BuildAndLoad(const std::string& name) {
    // Scenes are held by pointer, so the reference below stays valid if a callback loads another
    // scene and the vector grows.
    scenes.push_back(std::make_unique<Scene>(name, ++lastHandle));
    Scene& scene = *scenes.back();
    SceneBuilder builder(scene);
    try {
        builders.at(name)(builder);
    } catch (const std::exception& e) {
        // The objects made before the error are kept, and the scene still loads with them.
        Log::Error("Scene '{}' was built with an error: {}", name, e.what());
    }
    // Set before activation, so a root created by a lifecycle call is activated by CreateRoot
    // itself. The list below is a snapshot and does not include such roots.
    scene.loaded = true;
    std::vector<SceneObject*> roots;
    for (auto& r : scene.roots) roots.push_back(r.get());
    engine.ActivateLoadedTree(roots);
    sceneLoaded.Invoke(scene);
    return scene;
}

void SceneManager::Unload(Scene& scene) {
    // Hides the scene from lookups while its objects are destroyed, and tells UnloadAll that its
    // teardown is already running.
    scene.unloading = true;
    // Roots made while the scene is torn down (by OnDestroy calls) go too.
    while (!scene.roots.empty()) engine.DestroyNow(*scene.roots.front());
    scene.loaded = false;
    sceneUnloaded.Invoke(scene);
    // Erased after the event, so handlers still get a valid scene; the reference dies here.
    scenes.erase(std::remove_if(scenes.begin(), scenes.end(), [&](auto& s) { return s.get() == &scene; }),
                 scenes.end());
}

void SceneManager::UnloadAll() {
    // Waiting requests are dropped without Finish being called. Scenes then go newest first.
    pending.clear();
    while (!scenes.empty()) {
        Scene& last = *scenes.back();
        if (last.unloading) break;  // unloading already: its own loop finishes it
        Unload(last);
    }
}

}  // namespace eng
