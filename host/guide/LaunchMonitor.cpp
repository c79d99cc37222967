/*
 * Feeds the terminal from two directions: log lines arrive through a sink added in the
 * constructor, and the app's events arrive through handlers that are added as their sources
 * appear. Follow hooks the scene, locale and permission signals; each scene load then looks for
 * the splash, the intro and the downloader. Printed lines go through the progress object, which
 * also draws the bar, while stage signals go to the summary if there is one. The handlers capture
 * this monitor, so the destructor takes them off again.
 */
#include "host/guide/LaunchMonitor.h"

#include <algorithm>
#include <cstdio>

#include "app/content/ContentStreamingManager.h"
#include "app/data/LocalizationHelper.h"
#include "app/kit/ui/Page.h"
#include "app/screens/UI_Intro.h"
#include "app/foundation/DI.h"
#include "app/startup/InitManager.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"
#include "host/guide/ObservedPermissionRequester.h"

namespace guidehost {

namespace {

// The downloader's own line when the AR content could not be loaded.
constexpr std::string_view kDownloadFailedLine = "download failed";

// FollowIntro subscribes to these stages alone; a stage left out of the list produces no signal.
constexpr IntroStage kFollowedStages[] = {
    IntroStage::Initialized,     IntroStage::StartClicked,  IntroStage::LanguageSelected,
    IntroStage::MicGranted,      IntroStage::CamGranted,    IntroStage::ARModeSelected,
    IntroStage::MapModeSelected, IntroStage::ScanCompleted, IntroStage::ErrorShowed,
    IntroStage::IntroFinished,   IntroStage::MapHomeClicked,
};

template <class T>
T* FindInScene(const eng::Scene& scene) {
    for (size_t i = 0; i < scene.RootCount(); ++i)
        if (auto* found = scene.Root(i).GetComponentInChildren<T>(true)) return found;
    return nullptr;
}

// The registered component, or the first one in the scene.
template <class T>
T* FindComponent(const eng::Scene& scene) {
    // A registered component wins without a check that it belongs to this scene; the search
    // through the scene's roots is the fallback.
    if (auto* registered = DI::TryGet<T>()) return registered;
    return FindInScene<T>(scene);
}

}  // namespace

// The log shares ownership of the sink, so the sink may outlive the monitor. Detach clears the
// pointer, and a line that still arrives afterwards is dropped.
class LaunchMonitor::TerminalSink final : public eng::LogSink {
public:
    explicit TerminalSink(LaunchMonitor& monitor) : monitor(&monitor) {}
    void Write(eng::LogLevel level, std::string_view text) override {
        if (monitor) monitor->OnLogLine(level, text);
    }
    void Detach() { monitor = nullptr; }

private:
    LaunchMonitor* monitor;
};

// `progress` is built from the `settings` member, so `settings` has to stay declared before it in
// the class.
LaunchMonitor::LaunchMonitor(eng::Engine& engine, LaunchMonitorSettings settingsIn)
    : engine(engine), settings(settingsIn), progress(settings.out, settings.progress) {
    if (settings.summary) {
        summary = std::make_shared<StageSummary>([this](std::string_view line) { progress.Line(line); },
                                                 [this] { return Now(); });
    }
    sink = std::make_shared<TerminalSink>(*this);
    eng::Log::AddSink(sink);
}

LaunchMonitor::~LaunchMonitor() {
    // A bar still on screen gets its end, so the terminal's next line starts clean.
    if (progress.Running()) progress.Finish(false, "the run ended before the download did");
    eng::Log::RemoveSink(sink);
    sink->Detach();
    // An id of 0 means the handler was not added, which lets a monitor be destroyed even if Follow
    // was never called.
    if (sceneLoadedId) engine.Scenes().sceneLoaded.Remove(sceneLoadedId);
    if (localeId) LocalizationHelper::OnLocaleChanged.Remove(localeId);
    // The references are asked first because the page, the intro or the manager may be gone by
    // now, and then there is nothing to unsubscribe from.
    if (auto* page = splash.Get()) page->BeforeShow.Remove(splashId);
    if (auto* shown = intro.Get())
        for (auto [stage, id] : introCallbacks) shown->UnsubscribeFromOnStageCompletedEvent(static_cast<IntroStage>(stage), id);
    if (auto* manager = download.manager.Get()) {
        manager->onARContentDownloadProgress.Remove(download.progressId);
        manager->onARContentDownloadFinish.Remove(download.finishId);
    }
}

double LaunchMonitor::Now() const { return engine.GetTime().unscaledTime; }

void LaunchMonitor::Follow() {
    sceneLoadedId = engine.Scenes().sceneLoaded.Add([this](eng::Scene& scene) { OnSceneLoaded(scene); });
    localeId = LocalizationHelper::OnLocaleChanged.Add(
        [this] { Signal(StageSource::Locale, LocalizationHelper::GetCurrentLocale()); });
    // The answers reach the summary only while it exists; the wrapper lives with the engine.
    auto& native = engine.System<eng::NativeServices>();
    // Without a summary the weak pointer is empty and lock() yields null, so the wrapper reports
    // nothing. Capturing `this` instead would leave a dangling pointer once the monitor is gone.
    std::weak_ptr<StageSummary> weak = summary;
    // TakePermissions is evaluated before SetPermissions runs, so the existing requester moves
    // into the wrapper before the wrapper takes its place.
    native.SetPermissions(std::make_unique<ObservedPermissionRequester>(
        native.TakePermissions(), [weak](const std::string& permission, eng::PermissionAnswer answer) {
            if (auto s = weak.lock()) s->OnSignal(StageSource::Permission, permission, eng::PermissionAnswerName(answer));
        }));
}

void LaunchMonitor::Signal(StageSource source, std::string_view text, std::string_view detail) {
    if (summary && !settings.quiet) summary->OnSignal(source, text, detail);
}

namespace {

// "[level] text", appended piece by piece (GCC 12 at -O3 warns falsely on a chain of string +).
std::string TaggedLine(eng::LogLevel level, std::string_view text) {
    std::string line;
    // Brackets and space take 3 of the 12, which leaves 9 for the level name; a longer one merely
    // makes the string grow.
    line.reserve(text.size() + 12);
    line += '[';
    line += eng::LogLevelName(level);
    line += "] ";
    line += text;
    return line;
}

}  // namespace

// Quiet takes precedence over the summary: with both set, warnings and errors are printed directly
// and the summary gets no log lines.
void LaunchMonitor::OnLogLine(eng::LogLevel level, std::string_view text) {
    if (settings.quiet) {
        if (level == eng::LogLevel::Info) return;
        progress.Line(TaggedLine(level, text));
    } else if (summary) {
        summary->OnLogLine(level, text);
    } else {
        progress.Line(TaggedLine(level, text));
    }
    // Failure is recognised by this log line, as the finish event reports success. The text must
    // match in full and at error level, so a reworded message would leave the bar open until the
    // destructor ends it.
    if (level == eng::LogLevel::Error && text == kDownloadFailedLine) OnDownloadEnd(false);
}

void LaunchMonitor::OnSceneLoaded(eng::Scene& scene) {
    Signal(StageSource::SceneLoaded, scene.Name());
    if (InitManager::Instance && !splash) FollowSplash();
    if (!intro) {
        if (auto* found = FindComponent<UI_Intro>(scene)) {
            intro = eng::Ref<UI_Intro>(found);
            FollowIntro();
        }
    }
    // A different manager means a new download. The handlers leave the old one first, then the
    // state is reset; without the reset, a set `over` would silence the new download's progress.
    if (auto* manager = FindComponent<ContentStreamingManager>(scene); manager && manager != download.manager.Get()) {
        if (auto* old = download.manager.Get()) {
            old->onARContentDownloadProgress.Remove(download.progressId);
            old->onARContentDownloadFinish.Remove(download.finishId);
        }
        download = {};
        download.manager = eng::Ref<ContentStreamingManager>(manager);
        FollowDownload();
    }
}

void LaunchMonitor::FollowSplash() {
    auto* page = InitManager::Instance->volumeSplash.Get();
    // Without a page `splash` stays unset, so the next scene load tries again.
    if (!page) return;
    splash = eng::Ref<Kit::UI::Page>(page);
    splashId = page->BeforeShow.Add([this] { Signal(StageSource::PageShown, "splash"); });
}

void LaunchMonitor::FollowIntro() {
    // Reports the language already in force, since the locale event tells of later changes.
    Signal(StageSource::Locale, LocalizationHelper::GetCurrentLocale());
    for (IntroStage stage : kFollowedStages) {
        auto id = intro->SubscribeOnStageCompletedEvent(stage, [this, stage] {
            Signal(StageSource::IntroStage, IntroStageName(stage));
        });
        introCallbacks.emplace_back(static_cast<int>(stage), id);
    }
}

void LaunchMonitor::FollowDownload() {
    auto* manager = download.manager.Get();
    // The bytes still to fetch, from the catalog, before the download starts.
    if (!manager->arContentReference.empty() && engine.FindSystem<eng::ContentSystem>())
        download.bytes = eng::ContentSystem::Get().DownloadSize(manager->arContentReference);
    download.progressId = manager->onARContentDownloadProgress.Add([this](float f) { OnDownloadProgress(f); });
    download.finishId = manager->onARContentDownloadFinish.Add([this] { OnDownloadEnd(true); });
}

void LaunchMonitor::OnDownloadProgress(float fraction) {
    if (download.over) return;
    // The clock starts at the first progress event, so time spent waiting for the download to
    // begin is not counted.
    if (download.started < 0) download.started = Now();
    // Keeps the highest fraction for the failure text, even if a later event reports less; the bar
    // itself gets the value as it came.
    download.reached = std::max(download.reached, fraction);
    progress.Update(fraction, download.bytes);
}

void LaunchMonitor::OnDownloadEnd(bool succeeded) {
    // The first ending wins: a failure line after the finish event, or the reverse, changes
    // nothing. The failure line is also ignored while no manager is followed.
    if (download.over || !download.manager) return;
    download.over = true;
    // A download that ends without any progress event counts as 0 seconds.
    double seconds = download.started < 0 ? 0.0 : Now() - download.started;
    char figures[96];
    std::string size = download.bytes ? TerminalProgress::FormatBytes(*download.bytes) : std::string("size unknown");
    if (succeeded) {
        std::snprintf(figures, sizeof(figures), "%s in %.2f s", size.c_str(), seconds);
    } else {
        // With `reached` 0.42, no known size and 3.5 seconds this gives "42% of size unknown after
        // 3.50 s".
        std::snprintf(figures, sizeof(figures), "%.0f%% of %s after %.2f s", download.reached * 100.0, size.c_str(),
                      seconds);
    }
    progress.Finish(succeeded, figures);
    Signal(StageSource::Download, succeeded ? "finished" : "failed", figures);
}

}  // namespace guidehost
