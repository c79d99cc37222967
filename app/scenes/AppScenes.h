#pragma once
// The app's four scenes by name, and the registration of their scene data with an engine.

#include <string>

namespace eng {
class SceneManager;
}

namespace AppScenes {

inline const std::string kStart = "Init";
inline const std::string kUI = "UI";
inline const std::string kMain = "Main";
inline const std::string kMap = "Map";

// Defines every scene of the app on `scenes`; the host then loads kStart.
void Register(eng::SceneManager& scenes);

}  // namespace AppScenes
