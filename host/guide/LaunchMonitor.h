#pragma once
// What the terminal shows of a run: the app's log (all of it, or with a log file one line per
// stage of the start-up and the intro) and the AR content download's progress bar. The stages
// and the bar follow the app's own signals: the start scene's splash page, scene loads, the
// intro's stages, the language, the permission answers and the downloader's events.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "host/guide/StageSummary.h"
#include "host/guide/TerminalProgress.h"

class ContentStreamingManager;
class UI_Intro;
namespace Kit::UI {
class Page;
}
namespace eng {
class Scene;
}

namespace guidehost {

struct LaunchMonitorSettings {
    std::FILE* out = stdout;
    TerminalProgress::Mode progress = TerminalProgress::Mode::Plain;
    bool summary = false;  // one line per stage instead of the whole log
    bool quiet = false;    // warnings and errors only
};

class LaunchMonitor {
public:
    // Prints the log to the terminal from now on.
    LaunchMonitor(eng::Engine& engine, LaunchMonitorSettings settings);
    ~LaunchMonitor();
    LaunchMonitor(const LaunchMonitor&) = delete;
    LaunchMonitor& operator=(const LaunchMonitor&) = delete;

    // Starts following the app; call once the platform services are in place and before the
    // start scene loads.
    void Follow();

private:
    class TerminalSink;
    struct Download {
        eng::Ref<ContentStreamingManager> manager;
        eng::EventHandlerId progressId = 0;
        eng::EventHandlerId finishId = 0;
        std::optional<std::uint64_t> bytes;
        double started = -1;
        float reached = 0;
        bool over = false;
    };

    double Now() const;
    void OnLogLine(eng::LogLevel level, std::string_view text);
    void OnSceneLoaded(eng::Scene& scene);
    void FollowSplash();
    void FollowIntro();
    void FollowDownload();
    void OnDownloadProgress(float fraction);
    void OnDownloadEnd(bool succeeded);
    void Signal(StageSource source, std::string_view text, std::string_view detail = {});

    eng::Engine& engine;
    LaunchMonitorSettings settings;
    TerminalProgress progress;
    std::shared_ptr<StageSummary> summary;  // null without a log file
    std::shared_ptr<TerminalSink> sink;
    eng::EventHandlerId sceneLoadedId = 0;
    eng::EventHandlerId localeId = 0;
    eng::Ref<Kit::UI::Page> splash;
    eng::EventHandlerId splashId = 0;
    eng::Ref<UI_Intro> intro;
    std::vector<std::pair<int, std::uint64_t>> introCallbacks;
    Download download;
};

}  // namespace guidehost
