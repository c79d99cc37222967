#pragma once
// The app's four scenes by name, their scene data, and their registration with an engine.

#include <string>

namespace eng {
class SceneManager;
class SceneBuilder;
}  // namespace eng

namespace AppScenes {

inline const std::string kStart = "Init";
inline const std::string kUI = "UI";
inline const std::string kMain = "Main";
inline const std::string kMap = "Map";

// The catalog key of the AR content root that the AR scene downloads.
inline const std::string kArContentKey = "ARContent";

void BuildStartScene(eng::SceneBuilder& s);
void BuildUIScene(eng::SceneBuilder& s);
void BuildMainScene(eng::SceneBuilder& s);
void BuildMapScene(eng::SceneBuilder& s);

// Defines every scene of the app on `scenes`; the host then loads kStart.
void Register(eng::SceneManager& scenes);

}  // namespace AppScenes
