#pragma once
// Follows the exhibition as the visitor walks through it: one log line per target event ("[TARGET]
// orloj: found in the camera image") with the virtual time, the camera frames to disk when asked,
// and at the end a summary per target: when it was first seen, how long it was tracked and what
// became of its content. The terminal's one-line-per-stage account shows the same lines.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/xr/XrTypes.h"
#include "host/guide/CameraFrameWriter.h"

namespace eng {
class ARTrackedImageManager;
}

namespace guidehost {

// What the app has placed for a target, as the monitor asks each frame.
enum class ExhibitContent { None, Shown, Hidden, Frozen };

struct ExhibitProbe {
    // The target's content now; None when the app has none for it (or no such target).
    std::function<ExhibitContent(const std::string& target)> content;
    // The target's out-of-sight action by name ("Cooldown"), for the summary; empty when unknown.
    std::function<std::string(const std::string& target)> action;
    // The targets the app has registered, so that one never seen still gets a summary line.
    std::function<std::vector<std::string>()> registered;
};

// The probe that asks the app's AR content manager.
ExhibitProbe AppExhibitProbe();

class ExhibitMonitor {
public:
    ExhibitMonitor(eng::Engine& engine, ExhibitProbe probe, std::unique_ptr<CameraFrameWriter> frames);
    ~ExhibitMonitor();
    ExhibitMonitor(const ExhibitMonitor&) = delete;
    ExhibitMonitor& operator=(const ExhibitMonitor&) = delete;

    // Logs the summary (once; nothing when no target was ever registered or seen).
    void Summarize();

    struct Target {
        std::string name;
        double firstSeen = -1;  // virtual seconds; -1: never
        double trackedSeconds = 0;
        eng::TrackingState state = eng::TrackingState::None;
        ExhibitContent content = ExhibitContent::None;
        int placements = 0;
        std::string fate;  // the last thing that happened to its content
    };
    const std::vector<Target>& Targets() const { return targets; }

private:
    void OnFrame();
    Target& Find(const std::string& name);
    void Event(const Target& target, const std::string& text);

    eng::Engine& engine;
    ExhibitProbe probe;
    std::unique_ptr<CameraFrameWriter> frames;
    eng::FrameHookId hook = 0;
    eng::Ref<eng::ARTrackedImageManager> images;
    double nextSearch = 0;
    double nextRegisteredCheck = 0;
    std::vector<Target> targets;
    bool summarized = false;
};

}  // namespace guidehost
