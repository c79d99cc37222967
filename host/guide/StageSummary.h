#pragma once
// The one-line-per-stage account of the start-up and the intro that the terminal shows while the
// full log goes to a file. It hears the app's signals (intro stages, scene loads, the splash page,
// permission answers, the AR download) and the app's log lines; one table says which of them
// marks which stage and how its line reads. Warnings and errors that mark no stage are shown as
// they are.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace guidehost {

enum class StageSource {
    Log,          // a log line of the app
    IntroStage,   // the intro completed a stage: its name ("ARModeSelected")
    SceneLoaded,  // a scene finished loading: its name
    PageShown,    // a start-up page began to show: "splash"
    Locale,       // the app's language changed: its code
    Permission,   // the permission plug-in answered: the permission, the answer as detail
    Download,     // the AR content download: "finished" or "failed", the figures as detail
};

class StageSummary {
public:
    // `print` gets each finished line; `clock` gives the virtual time of the app.
    StageSummary(std::function<void(std::string_view)> print, std::function<double()> clock);

    void OnSignal(StageSource source, std::string_view text, std::string_view detail = {});
    void OnLogLine(eng::LogLevel level, std::string_view text);

    static constexpr size_t kMaxTextBytes = 300;

    // "[  12.35 s] mode: AR"; the text on one line, at most kMaxTextBytes of it.
    static std::string FormatLine(double seconds, std::string_view stage, std::string_view text);

private:
    // Runs the first row that matches; true when it gave a line.
    bool Apply(StageSource source, std::string_view text, std::string_view detail);
    void Emit(std::string_view stage, std::string_view text);
    // Fills {rest}, {detail} and {slot} placeholders of a rule's line.
    std::string Fill(std::string_view pattern, std::string_view rest, std::string_view detail) const;

    std::function<void(std::string_view)> print;
    std::function<double()> clock;
    std::map<std::string, std::string, std::less<>> remembered;
};

}  // namespace guidehost
