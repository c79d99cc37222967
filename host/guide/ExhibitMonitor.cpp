/*
 * Follows what becomes of each image target while the app runs and logs it. AppExhibitProbe
 * supplies functions that read the app's content manager, and ExhibitMonitor calls them from a
 * LateUpdate hook. On each frame OnFrame compares the tracking state and content of a target with
 * the values stored from the frame before, and logs only the changes. The same records gather
 * times and counts, which Summarize prints once.
 */
#include "host/guide/ExhibitMonitor.h"

#include <cstdio>

#include "app/ar/ARContentManager.h"
#include "app/ar/OutOfSightTrackingAction.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/ARTrackedImageManager.h"
#include "engine/xr/XrSystem.h"

namespace guidehost {

namespace {

const char* ContentName(ExhibitContent c) {
    switch (c) {
        case ExhibitContent::None: return "none";
        case ExhibitContent::Shown: return "shown";
        case ExhibitContent::Hidden: return "hidden";
        case ExhibitContent::Frozen: return "frozen";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "none";
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

namespace {

// Searches the loaded scenes only while the cached reference yields nothing, and stores what it
// finds for the next call. Null means there is no engine or no manager yet, which callers treat as
// no content.
ARContentManager* FindContentManager(eng::Ref<ARContentManager>& cached) {
    if (auto* m = cached.Get()) return m;
    if (!eng::Engine::HasCurrent()) return nullptr;
    for (auto* scene : eng::Engine::Current().Scenes().LoadedScenes())
        for (size_t i = 0; i < scene->RootCount(); ++i)
            if (auto* m = scene->Root(i).GetComponentInChildren<ARContentManager>(true)) {
                cached = m;
                return m;
            }
    return nullptr;
}

}  // namespace

ExhibitProbe AppExhibitProbe() {
    // Shared by the three lambdas, so one search serves them all and the reference lives as long
    // as any copy of the probe.
    auto cached = std::make_shared<eng::Ref<ARContentManager>>();
    ExhibitProbe probe;
    probe.content = [cached](const std::string& target) {
        auto* manager = FindContentManager(*cached);
        if (!manager) return ExhibitContent::None;
        auto* entry = manager->currentImageTargets.FindByName(target);
        if (!entry || !entry->content) return ExhibitContent::None;
        // Checked before the frozen case, so content on the lost list counts as hidden whatever
        // its parent is.
        for (const auto& lost : manager->timeTrackingGotLost)
            if (lost.info == entry->info) return ExhibitContent::Hidden;
        TrackedObject& content = *entry->content;
        // Frozen means the content hangs under its static parent. If the static and the tracked
        // parent are the same object, hanging there says nothing, and the content counts as shown.
        if (content.staticParent && content.GetSceneObject().Parent() == content.staticParent.Get() &&
            content.staticParent != content.trackedParent)
            return ExhibitContent::Frozen;
        return ExhibitContent::Shown;
    };
    probe.action = [cached](const std::string& target) -> std::string {
        auto* manager = FindContentManager(*cached);
        auto* entry = manager ? manager->currentImageTargets.FindByName(target) : nullptr;
        if (!entry || !entry->info) return {};
        // Turns the enum value back into its name for the log; an unknown target or value gives an
        // empty string, and the messages then leave out the brackets.
        for (const auto& [name, value] : eng::EnumNames<OutOfSightTrackingAction>::Values())
            if (value == static_cast<int>(entry->info->outOfSightAction)) return name;
        return {};
    };
    probe.registered = [cached] {
        std::vector<std::string> names;
        if (auto* manager = FindContentManager(*cached))
            for (auto& entry : manager->currentImageTargets.Entries())
                if (entry.info) names.push_back(entry.info->id);
        return names;
    };
    return probe;
}

ExhibitMonitor::ExhibitMonitor(eng::Engine& engineIn, ExhibitProbe probeIn, std::unique_ptr<CameraFrameWriter> framesIn)
    : engine(engineIn), probe(std::move(probeIn)), frames(std::move(framesIn)) {
    // After the app's late calls: the frame's change events and content rules have run.
    hook = engine.AddFrameHook(eng::FramePhase::LateUpdate, [this] { OnFrame(); });
}

// The hook's lambda holds `this`, so it has to go before the object does.
ExhibitMonitor::~ExhibitMonitor() { engine.RemoveFrameHook(hook); }

// Returns the record for a name, adding one at first mention. Summarize prints the records in that
// order.
ExhibitMonitor::Target& ExhibitMonitor::Find(const std::string& name) {
    for (auto& t : targets)
        if (t.name == name) return t;
    targets.push_back(Target{name});
    return targets.back();
}

void ExhibitMonitor::Event(const Target& target, const std::string& text) {
    eng::Log::Info("[TARGET] {}: {}", target.name, text);
}

void ExhibitMonitor::OnFrame() {
    const double now = engine.GetTime().unscaledTime;
    // While no manager is found, the scenes are searched at most every half second instead of on
    // each frame. Unscaled time keeps this going if the app slows or stops its time scale.
    if (!images && now >= nextSearch) {
        nextSearch = now + 0.5;
        for (auto* scene : engine.Scenes().LoadedScenes())
            for (size_t i = 0; i < scene->RootCount() && !images; ++i)
                if (auto* m = scene->Root(i).GetComponentInChildren<eng::ARTrackedImageManager>(true)) images = m;
    }
    auto& xr = eng::XrSystem::Get();
    const auto& frame = xr.CurrentFrame();
    // The writer gets the frame with the tracker's observations and a lookup from a reference
    // image's name to the pose of its tracked object, or nothing if no trackable has that name.
    if (frames && frame && xr.ImageTracker())
        frames->Offer(*frame, xr.ImageTracker()->Observations(), now,
                      [this](const std::string& name) -> std::optional<eng::Pose> {
                          if (auto* manager = images.Get())
                              for (const auto& t : manager->trackables())
                                  if (t && t->referenceImageName == name) {
                                      const auto& transform = t->GetSceneObject().GetTransform();
                                      return eng::Pose{transform.Position(), transform.Rotation()};
                                  }
                          return std::nullopt;
                      });

    const double dt = engine.GetTime().unscaledDeltaTime;
    if (auto* manager = images.Get()) {
        for (const auto& ref : manager->trackables()) {
            auto* image = ref.Get();
            // An image without a name would otherwise get a nameless record in the summary.
            if (!image || image->referenceImageName.empty()) continue;
            Target& t = Find(image->referenceImageName);
            auto state = image->trackingState;
            // Added before the early exit below, since an unchanged state is the usual case while
            // a picture is tracked.
            if (state == eng::TrackingState::Tracking) t.trackedSeconds += dt;
            if (state == t.state) continue;
            // A change between two states that are both not Tracking logs nothing, but is still
            // stored below.
            if (state == eng::TrackingState::Tracking)
                Event(t, t.firstSeen < 0 ? "found in the camera image" : "tracked again");
            else if (t.state == eng::TrackingState::Tracking)
                Event(t, "out of sight (" + std::string(eng::Name(state)) + ")");
            // Has to follow the message above, which tells "found" from "tracked again" by
            // firstSeen still being negative.
            if (state == eng::TrackingState::Tracking && t.firstSeen < 0) t.firstSeen = now;
            t.state = state;
        }
    }
    // Adds registered targets the camera hasn't met, so that the summary can list them as never
    // seen. Once a second is enough for that.
    if (probe.registered && now >= nextRegisteredCheck) {
        nextRegisteredCheck = now + 1.0;
        for (const auto& name : probe.registered()) Find(name);
    }
    if (!probe.content) return;
    for (auto& t : targets) {
        ExhibitContent c = probe.content(t.name);
        if (c == t.content) continue;
        std::string action = probe.action ? probe.action(t.name) : std::string();
        std::string text;
        // Any step away from None counts as a placement, even straight to frozen, which reads
        // "content placed, frozen". Shown, hidden and shown again remains one placement.
        if (t.content == ExhibitContent::None) {
            ++t.placements;
            text = "content placed";
            if (c != ExhibitContent::Shown) text += std::string(", ") + ContentName(c);
        } else if (c == ExhibitContent::None) {
            // Content that goes while its picture is tracked went for another reason than the
            // out-of-sight rule (the targets were registered again, the app paused).
            bool bySightRule = !action.empty() && t.state != eng::TrackingState::Tracking;
            text = bySightRule ? "content removed (" + action + ")" : "content removed";
        } else if (c == ExhibitContent::Shown) {
            text = "content shown again";
        } else {
            text = std::string("content ") + ContentName(c) + (action.empty() ? "" : " (" + action + ")");
        }
        // Keeps the latest change with its time, such as "content shown again at 12.30 s", for the
        // summary's "last:" part.
        t.fate = text + " at " + Seconds(now);
        t.content = c;
        Event(t, text);
    }
}

void ExhibitMonitor::Summarize() {
    // With no targets it returns before setting the flag, so a later call can still print.
    if (summarized || targets.empty()) return;
    summarized = true;
    int seen = 0;
    for (const auto& t : targets) seen += t.firstSeen >= 0 ? 1 : 0;
    eng::Log::Info("[EXHIBITION] {} of {} targets seen", seen, targets.size());
    for (const auto& t : targets) {
        std::string line = t.name + ": ";
        // Content details are left out for a target that was never tracked.
        if (t.firstSeen < 0) {
            line += "never seen";
        } else {
            line += "first seen at " + Seconds(t.firstSeen) + ", tracked for " + Seconds(t.trackedSeconds) + ", ";
            line += "content placed " + std::to_string(t.placements) + "x";
            line += t.content == ExhibitContent::None ? "" : std::string(", now ") + ContentName(t.content);
            if (!t.fate.empty()) line += "; last: " + t.fate;
        }
        eng::Log::Info("[EXHIBITION] {}", line);
    }
}

}  // namespace guidehost
