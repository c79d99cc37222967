#pragma once
// The app as the host sees it: what to register with an engine before the start scene loads.

namespace eng {
class Engine;
}

namespace guide {

struct AppInfo {
    static const char* Name() { return "Museum Guide"; }
};

}  // namespace guide
