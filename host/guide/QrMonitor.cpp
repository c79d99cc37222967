/*
 * Turns the state of the QR tracker, the content manager and the audio player into log lines by
 * polling them once a frame. A late-update hook first looks for the three components, then runs
 * the three followers. Each follower compares what it sees with what it stored the frame before,
 * writes on a change and then stores the new state. They also keep the counters that Summarize
 * reports.
 */
#include "host/guide/QrMonitor.h"

#include <cstdio>
#include <set>

#include "app/device/AudioPlayer.h"
#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRContentManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"

namespace guidehost {

namespace {

std::string DurationText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Leaves a reference that is still set alone, and leaves an unset one empty when no loaded scene
// has a match, so a later call can try again.
template <class T>
void FindIn(eng::Engine& engine, eng::Ref<T>& ref) {
    if (ref) return;
    for (auto* scene : engine.Scenes().LoadedScenes())
        for (size_t i = 0; i < scene->RootCount(); ++i)
            if (auto* c = scene->Root(i).template GetComponentInChildren<T>(true)) {
                ref = c;
                return;
            }
}

}  // namespace

QrMonitor::QrMonitor(eng::Engine& engineIn) : engine(engineIn) {
    // After the app's late calls: the frame's continuations and selections have run.
    hook = engine.AddFrameHook(eng::FramePhase::LateUpdate, [this] { OnFrame(); });
}

// The hook's lambda captures this, so it must not outlive the monitor.
QrMonitor::~QrMonitor() { engine.RemoveFrameHook(hook); }

void QrMonitor::FindParts() {
    const double now = engine.GetTime().unscaledTime;
    // While one of the three is absent, the scenes are walked at most once per half second of
    // unscaled time; once all are held, not at all.
    if ((tracker && contents && player) || now < nextSearch) return;
    nextSearch = now + 0.5;
    FindIn(engine, tracker);
    FindIn(engine, contents);
    FindIn(engine, player);
}

void QrMonitor::OnFrame() {
    FindParts();
    FollowCodes();
    FollowContent();
    FollowAudio();
}

void QrMonitor::FollowCodes() {
    auto* t = tracker.Get();
    if (!t) return;
    std::set<std::string> seen;
    for (const auto& [key, marker] : t->activeQRCodes) {
        seen.insert(key);
        CodeState state = !marker.object ? CodeState::Found
                          : marker.activelyTracked ? CodeState::Registered
                                                   : CodeState::Anchored;
        // A key seen for the first time starts as Unknown, the enumerator with value 0, so its
        // first state counts as a change.
        CodeState& was = codes[key];
        if (state == was) continue;
        std::string name = eng::LogSafe(key);
        // A code going through Found, Registered, Anchored and Registered again logs three lines
        // but adds one to the count.
        if (state == CodeState::Registered && was != CodeState::Anchored) {
            ++registered;
            eng::Log::Info("[QR] code registered: {}", name);
        } else if (state == CodeState::Registered) {
            eng::Log::Info("[QR] code tracked again: {}", name);
        } else if (state == CodeState::Anchored) {
            eng::Log::Info("[QR] code held by an anchor: {}", name);
        }
        was = state;
    }
    for (auto it = codes.begin(); it != codes.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        // A code that goes while only Found leaves without a line. Erasing the entry means that a
        // code coming back later is registered, and counted, anew.
        if (it->second != CodeState::Found) eng::Log::Info("[QR] code lost: {}", eng::LogSafe(it->first));
        it = codes.erase(it);
    }
}

void QrMonitor::FollowContent() {
    auto* m = contents.Get();
    std::string id = m && m->CurrentContent ? m->CurrentContent->id : std::string();
    if (id == openId) return;
    const double now = engine.GetTime().unscaledTime;
    // When one content replaces another directly, the old one is closed in the log before the new
    // one opens, both at the same time.
    if (!openId.empty()) eng::Log::Info("[QR] closed {} after {}", eng::LogSafe(openId), DurationText(now - openedAt));
    if (!id.empty()) {
        ++opened;
        eng::Log::Info("[QR] opened {} {}", QRContentTypeName(m->CurrentContent->contentType),
                       eng::LogSafe(id));
    }
    openId = id;
    openedAt = now;
}

void QrMonitor::FollowAudio() {
    auto* p = player.Get();
    bool now = p && p->isPlaying();
    const eng::AudioClip* clip = p ? p->Clip() : nullptr;
    std::string name = clip ? clip->name : std::string();
    const float position = p ? p->t() : 0.0f;
    // Refreshed on every unchanged frame, so that at a stop the two values still describe the clip
    // before its rewind.
    if (now == playing && name == playingClip) {
        lastPosition = position;
        lastLength = clip ? clip->Length() : 0;
        return;
    }
    if (now) {
        ++commentaries;
        eng::Log::Info("[QR] commentary {}: playing", eng::LogSafe(name));
    } else if (playing) {
        // The page that ends a commentary stops its player, which rewinds it: the end shows as the
        // last position this monitor saw, one frame before the stop.
        bool atEnd = position >= 0.999f || (1.0 - lastPosition) * lastLength <= 0.1;
        // A 30 s clip last seen at 0.997 had 0.09 s left and counts as finished; at 0.99 it had
        // 0.3 s left and counts as paused.
        eng::Log::Info("[QR] commentary {}: {}", eng::LogSafe(playingClip), atEnd ? "finished" : "paused");
    }
    playing = now;
    playingClip = name;
    lastPosition = position;
    lastLength = clip ? clip->Length() : 0;
}

void QrMonitor::Summarize() {
    // The flag is set only when there is something to report, so a call made too early does not
    // use up the one summary.
    if (summarized || (registered == 0 && opened == 0)) return;
    summarized = true;
    eng::Log::Info("[QR] visit: {} codes registered, {} contents opened, {} commentaries played", registered, opened,
                   commentaries);
}

}  // namespace guidehost
