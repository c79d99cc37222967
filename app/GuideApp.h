#pragma once
// The app as the host sees it: what to register with an engine before the start scene loads.

namespace eng {
class Engine;
}

namespace guide {

struct AppInfo {
    static const char* Name() { return "Museum Guide"; }
};

// The component and data-asset types that downloaded descriptions may name ("ContentInfo",
// "ImageTargetInfo", "TrackedObject", "BoxCollider", ...). Registered once, at start-up, with the
// scenes (AppScenes::Register); calling it again changes nothing.
void RegisterContentTypes();

}  // namespace guide
