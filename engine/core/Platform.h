#pragma once
// What the phone's platform tells the app: folders, the launch link, the screen, the device.
// The host fills a PlatformState for its engine; the app reads it through the static accessors.

#include <cstdint>
#include <optional>
#include <string>

namespace eng {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

// The screen never dims while the app runs with this sleep timeout.
inline constexpr int kSleepTimeoutNeverSleep = -1;
inline constexpr int kSleepTimeoutSystemSetting = -2;

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom left
};

struct PlatformState {
    std::string persistentDataPath;  // kept between runs
    std::string cachePath;           // may be cleared by the system
    std::string platformName = "Debug";  // the content folder of this platform ("Android", "iOS", ...)
    std::string appVersion = "1.0.0";
    std::optional<std::string> launchUrl;  // the link the app was opened with
    bool quitRequested = false;

    int screenWidth = 1080;
    int screenHeight = 2340;
    float screenDpi = 420;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    std::optional<ScreenRect> safeArea;  // null: the whole screen
    int sleepTimeout = kSleepTimeoutSystemSetting;

    std::string deviceModel = "Desktop";
    std::string operatingSystem = "Linux";
    int systemMemoryMegabytes = 4096;
};

class Platform {
public:
    static PlatformState& State();

    static const std::string& PersistentDataPath() { return State().persistentDataPath; }
    static const std::string& CachePath() { return State().cachePath; }
    static const std::string& PlatformName() { return State().platformName; }
    static const std::string& AppVersion() { return State().appVersion; }
    // The launch link, empty when the app was not opened with one.
    static std::string LaunchUrl() { return State().launchUrl.value_or(""); }
    static void Quit() { State().quitRequested = true; }
    static bool QuitRequested() { return State().quitRequested; }

    static int ScreenWidth() { return State().screenWidth; }
    static int ScreenHeight() { return State().screenHeight; }
    static float ScreenDpi() { return State().screenDpi; }
    static ScreenOrientation Orientation() { return State().orientation; }
    static ScreenRect SafeArea();
    static int SleepTimeout() { return State().sleepTimeout; }
    static void SetSleepTimeout(int value) { State().sleepTimeout = value; }

    static const std::string& DeviceModel() { return State().deviceModel; }
    static const std::string& OperatingSystem() { return State().operatingSystem; }
    static int SystemMemoryMegabytes() { return State().systemMemoryMegabytes; }
};

}  // namespace eng
