/*
 * Plays a scenario's steps, one after the other, against the running app. The constructor puts
 * scripted permission and disk answers in place and starts listening to the log; Start sets server
 * faults and servers and only then hooks OnFrame into the input phase. OnFrame hands the step at
 * `next` to RunStep, which returns false to be asked again in the next frame and true when the
 * step is over, by success or through Fail. Fail only changes `state`, so callers look at it
 * afterwards. Taps, presses, typing, servers and pictures go through the host's hooks, and a
 * missing hook fails the step, except for pictures.
 */
#include "host/guide/VisitPlayer.h"

#include <algorithm>
#include <mutex>

#include "app/kit/ui/Page.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/geo/GeoServices.h"
#include "engine/native/DiskSpace.h"
#include "engine/native/NativeServices.h"
#include "engine/native/PermissionRequester.h"
#include "engine/ui/TouchInput.h"

namespace guidehost {

// Keeps the log lines the app writes, for the steps that wait for one. Lines are matched in
// order: a step looks only at lines after the one the previous step matched. The player's own
// lines quote the texts it waits for, so they are left out.
class VisitPlayer::LogTap final : public eng::LogSink {
public:
    void Write(eng::LogLevel, std::string_view text) override {
        if (text.starts_with("[VISIT]")) return;
        // `lines` and `cursor` change together, also when the app logs from another thread.
        std::lock_guard lock(mutex);
        if (lines.size() >= kKeep) {
            lines.pop_front();
            // Dropping the oldest line shifts the indexes by one, so the cursor follows to keep
            // pointing at the same line.
            if (cursor > 0) --cursor;
        }
        lines.emplace_back(text);
    }

    bool Find(const std::string& part) {
        std::lock_guard lock(mutex);
        for (size_t i = cursor; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) {
                // Everything up to the match is used up, also the lines skipped on the way: with
                // A, B, C logged, finding "B" puts the cursor at 2, and "A" is not found any more.
                // A miss leaves the cursor alone, so the same lines are searched again on the next
                // try.
                cursor = i + 1;
                return true;
            }
        }
        return false;
    }

private:
    static constexpr size_t kKeep = 100000;
    std::mutex mutex;
    std::deque<std::string> lines;
    size_t cursor = 0;
};

VisitPlayer::VisitPlayer(eng::Engine& engineIn, VisitScenario scenarioIn, VisitHooks hooksIn)
    : engine(engineIn), scenario(std::move(scenarioIn)), hooks(std::move(hooksIn)), logTap(std::make_shared<LogTap>()) {
    // Added here and not in Start, so that lines written between the two can still satisfy a step.
    eng::Log::AddSink(logTap);
    auto& native = engine.System<eng::NativeServices>();
    auto requester = std::make_unique<eng::ScriptedPermissionRequester>(scenario.defaultPermission);
    for (const auto& [name, answers] : scenario.permissions) requester->Script(name, answers);
    // The plain pointer is taken before ownership moves to the native services. It is usable only
    // as long as they keep this requester; PermissionStep relies on that.
    permissions = requester.get();
    native.SetPermissions(std::move(requester));
    // Without a figure the disk service stays as it is until a FreeDiskStep replaces it.
    if (scenario.freeDiskBytes) {
        auto fixed = std::make_unique<eng::FixedDiskSpace>(*scenario.freeDiskBytes);
        disk = fixed.get();
        native.SetDisk(std::move(fixed));
    }
}

VisitPlayer::~VisitPlayer() {
    // The hook is 0 when Start was not called or gave up early.
    if (hook) engine.RemoveFrameHook(hook);
    eng::Log::RemoveSink(logTap);
}

void VisitPlayer::Start() {
    started = engine.GetTime().unscaledTime;
    eng::Log::Info("[VISIT] {}: {} steps", scenario.name, scenario.steps.size());
    // Fault hooks are set before the servers start, so that a role runs with them from its first
    // request on.
    ServerFaults launchFaults;
    // A role without launch faults gets an empty list, so the hook is called for it too.
    for (const auto& role : FaultRoles(scenario)) {
        auto it = scenario.faults.find(role);
        launchFaults[role] = it == scenario.faults.end() ? std::vector<ServerFault>{} : it->second;
    }
    // On a failure Start returns before the frame hook is added, so no step is played.
    if (!SetFaults(launchFaults, "the launch state")) return;
    for (const auto& [role, up] : scenario.servers) {
        std::string error;
        if (!hooks.setServer) {
            Fail("the " + role + " server cannot be set: this host has no server control");
            return;
        }
        if (!hooks.setServer(role, up, error)) {
            Fail("the " + role + " server could not be " + (up ? "started" : "stopped") + ": " + error);
            return;
        }
    }
    hook = engine.AddFrameHook(eng::FramePhase::Input, [this] { OnFrame(); });
}

void VisitPlayer::Fail(const std::string& text) {
    // The first failure is the one kept; a later one, or one after the end, changes nothing.
    if (state != VisitState::Running) return;
    state = VisitState::Failed;
    failure = text;
    eng::Log::Error("[VISIT] {} did not reach its end: {}", scenario.name, text);
}

bool VisitPlayer::SetFaults(const ServerFaults& faults, const std::string& where) {
    // Stops at the first role that is refused; roles handled before it keep their new faults. An
    // empty map succeeds even without the hook.
    for (const auto& [role, list] : faults) {
        std::string error;
        if (!hooks.setFaults) {
            Fail(where + ": the faults of the " + role + " server cannot be set: this host has no server control");
            return false;
        }
        if (!hooks.setFaults(role, list, error)) {
            Fail(where + ": the faults of the " + role + " server cannot be set: " + error);
            return false;
        }
    }
    return true;
}

bool VisitPlayer::SeenInLog(const std::string& text) { return logTap->Find(text); }

void VisitPlayer::OnFrame() {
    if (state != VisitState::Running) return;
    double now = engine.GetTime().unscaledTime;
    // Checked before the steps run, so the limit wins over a step that could finish in this frame.
    if (now - started > scenario.timeLimitSeconds) {
        Fail("the visit's time limit of " + std::to_string(scenario.timeLimitSeconds) + " s passed at " +
             (next < scenario.steps.size() ? DescribeStep(scenario.steps[next]) : std::string("its end")));
        return;
    }
    // Steps that need no waiting run in the same frame, one after the other.
    while (state == VisitState::Running && next < scenario.steps.size()) {
        const VisitStep& step = scenario.steps[next];
        // Negative means that the step has not begun. Its time-out counts from its first try, not
        // from the start of the visit.
        if (stepStarted < 0) stepStarted = now;
        if (!RunStep(step)) {
            // The step has had its try by now, so one that gets done in a late frame still counts.
            if (state == VisitState::Running && now - stepStarted > step.timeoutSeconds)
                Fail(DescribeStep(step) + ": not done within " + std::to_string(step.timeoutSeconds) + " s");
            return;
        }
        // A failed step returns true as well; only `state` tells it from one that succeeded.
        if (state != VisitState::Running) return;
        eng::Log::Info("[VISIT] done: {}", DescribeStep(step));
        stepStarted = -1;
        // The end step closes the visit even when more steps follow it.
        if (std::holds_alternative<EndStep>(step.action)) {
            state = VisitState::Ended;
            eng::Log::Info("[VISIT] {} reached its end", scenario.name);
            return;
        }
        ++next;
    }
    // A scenario without an end step ends when its steps run out.
    if (state == VisitState::Running) {
        state = VisitState::Ended;
        eng::Log::Info("[VISIT] {} reached its end", scenario.name);
    }
}

// Meant for after the last OnFrame, to catch log lines written since then. With no further frame
// to play in, only steps that wait for a log line can still be completed; the first step of
// another kind, or a text not found, leaves the visit Running.
void VisitPlayer::CheckLastFrame() {
    while (state == VisitState::Running && next < scenario.steps.size()) {
        const VisitStep& step = scenario.steps[next];
        const auto* waitForLog = std::get_if<WaitForLogStep>(&step.action);
        const auto* end = std::get_if<EndStep>(&step.action);
        if (!waitForLog && !end) return;
        // One of the two pointers is set here, because the line above returned when both were
        // null.
        if (!SeenInLog(waitForLog ? waitForLog->text : end->text)) return;
        eng::Log::Info("[VISIT] done: {} (in the last frame)", DescribeStep(step));
        stepStarted = -1;
        if (end) break;
        ++next;
    }
    if (state == VisitState::Running) {
        state = VisitState::Ended;
        eng::Log::Info("[VISIT] {} reached its end", scenario.name);
    }
}

bool VisitPlayer::RunStep(const VisitStep& step) {
    double now = engine.GetTime().unscaledTime;
    // OnFrame has set `stepStarted` before this call, so a wait of 0 seconds is over in the same
    // frame.
    if (auto* wait = std::get_if<WaitStep>(&step.action)) return now - stepStarted >= wait->seconds;
    if (auto* log = std::get_if<WaitForLogStep>(&step.action)) return SeenInLog(log->text);
    if (auto* end = std::get_if<EndStep>(&step.action)) return SeenInLog(end->text);
    if (auto* wait = std::get_if<WaitForObjectStep>(&step.action)) {
        eng::SceneObject* o = FindObject(engine, wait->path);
        // A missing object counts as inactive, so waiting for something to become inactive also
        // succeeds when it is gone.
        bool active = o && o->ActiveInHierarchy();
        if (!wait->shown) return active == wait->active;
        // With `shown` given the object has to be active whichever page state is awaited, since
        // the state is read from its page.
        if (!active) return false;
        auto* page = o->GetComponent<Kit::UI::Page>();
        if (!page) {
            Fail(DescribeStep(step) + ": the object has no page");
            return true;
        }
        return page->CurrentState() == *wait->shown;
    }
    if (auto* tap = std::get_if<TapStep>(&step.action)) {
        // A tap waits (up to its time-out) for its target to be there and active.
        eng::SceneObject* o = FindObject(engine, tap->path);
        if (!o || !o->ActiveInHierarchy()) return false;
        std::string error;
        if (!hooks.tap) {
            Fail(DescribeStep(step) + ": this host has no pointer input");
        } else if (!hooks.tap(*o, error)) {
            Fail(DescribeStep(step) + ": " + error);
        }
        return true;
    }
    if (auto* press = std::get_if<PressStep>(&step.action)) {
        // Like a tap, a press waits for its target; the release comes `seconds` after the press.
        eng::SceneObject* o = FindObject(engine, press->path);
        // Asked before the target is looked at: without pointer input the step fails at once and
        // does not wait for its time-out.
        if (!hooks.press) {
            Fail(DescribeStep(step) + ": this host has no pointer input");
            return true;
        }
        std::string error;
        // Negative means that the finger is not down yet. A press of 0.5 s made at 10.0 returns
        // false until the time reaches 10.5 and then releases. The step's time-out runs on during
        // the hold, so it has to be longer than `seconds`.
        if (pressedAt < 0) {
            if (!o || !o->ActiveInHierarchy()) return false;
            if (!hooks.press(*o, true, error)) {
                Fail(DescribeStep(step) + ": " + error);
                return true;
            }
            pressedAt = now;
            return false;
        }
        if (now - pressedAt < press->seconds) return false;
        // Reset before the release is tried, so that the value does not leak into a later press
        // step.
        pressedAt = -1;
        if (!o) {
            Fail(DescribeStep(step) + ": the object went away while pressed");
        } else if (!hooks.press(*o, false, error)) {
            Fail(DescribeStep(step) + ": " + error);
        }
        return true;
    }
    if (auto* p = std::get_if<PermissionStep>(&step.action)) {
        permissions->Script(p->permission, p->answers);
        return true;
    }
    if (auto* d = std::get_if<FreeDiskStep>(&step.action)) {
        // The provider is installed only once; after that only its figure changes.
        if (disk) {
            disk->Set(d->bytes);
        } else {
            auto fixed = std::make_unique<eng::FixedDiskSpace>(d->bytes);
            disk = fixed.get();
            engine.System<eng::NativeServices>().SetDisk(std::move(fixed));
        }
        return true;
    }
    if (auto* f = std::get_if<FaultsStep>(&step.action)) {
        // The result can be ignored: SetFaults has already called Fail, and OnFrame checks the
        // state after this step.
        SetFaults(f->faults, DescribeStep(step));
        return true;
    }
    if (auto* s = std::get_if<ServerStep>(&step.action)) {
        std::string error;
        if (!hooks.setServer) {
            Fail(DescribeStep(step) + ": this host has no server control");
        } else if (!hooks.setServer(s->role, s->up, error)) {
            Fail(DescribeStep(step) + ": " + error);
        }
        return true;
    }
    if (auto* snap = std::get_if<SnapshotStep>(&step.action)) {
        std::string error;
        if (!hooks.snapshot) {
            // Without --screens there is no picture to take: the visit goes on.
            eng::Log::Info("[VISIT] {}: no screens are written (see --screens)", DescribeStep(step));
        } else if (!hooks.snapshot(snap->name, error)) {
            Fail(DescribeStep(step) + ": " + error);
        }
        return true;
    }
    if (auto* l = std::get_if<LocationStep>(&step.action)) {
        auto* scripted = eng::GeoServices::Get().Scripted();
        if (!scripted) {
            Fail(DescribeStep(step) + ": this host's location is not scripted");
            return true;
        }
        // The position goes first, so that location switched on by the same step starts at the new
        // place. A field that is not given leaves its setting untouched, and a refused position
        // leaves the switch untouched too.
        if (l->at && !scripted->SetLocation(std::string_view(*l->at))) {
            Fail(DescribeStep(step) + ": the position was refused");
            return true;
        }
        if (l->enabled) scripted->SetEnabled(*l->enabled);
        return true;
    }
    if (auto* d = std::get_if<DragStep>(&step.action)) return PlayGesture({d->from}, {d->to}, d->seconds);
    if (auto* p = std::get_if<PinchStep>(&step.action)) {
        // Two fingers level with the centre: around (100, 50) a distance of 40 puts them at (80,
        // 50) and (120, 50).
        auto pair = [&](float distance) {
            return std::vector<eng::Vector2>{{p->at.x - distance / 2, p->at.y}, {p->at.x + distance / 2, p->at.y}};
        };
        return PlayGesture(pair(p->fromDistance), pair(p->toDistance), p->seconds);
    }
    if (auto* t = std::get_if<TypeStep>(&step.action)) {
        eng::SceneObject* o = FindObject(engine, t->path);
        if (!o || !o->ActiveInHierarchy()) return false;
        std::string error;
        if (!hooks.type) {
            Fail(DescribeStep(step) + ": this host cannot type");
        } else if (!hooks.type(*o, t->text, t->submit, error)) {
            Fail(DescribeStep(step) + ": " + error);
        }
        return true;
    }
    // Reached when none of the branches above knows the action; failing keeps a new step kind from
    // passing unplayed.
    Fail(DescribeStep(step) + ": this step kind is not played by this host");
    return true;
}

// Spreads a gesture over several frames, one phase per call, with the gesture members holding the
// phase between calls. `from` and `to` need the same number of fingers. With 1 s and frames 0.5 s
// apart: press, move to the middle, move to the end, lift, and in the fifth call true.
bool VisitPlayer::PlayGesture(const std::vector<eng::Vector2>& from, const std::vector<eng::Vector2>& to,
                              double seconds) {
    auto& touch = eng::TouchInput::Get();
    const double now = engine.GetTime().unscaledTime;
    if (gestureStartedAt < 0) {
        for (size_t i = 0; i < from.size(); ++i) touch.Press(static_cast<int>(i), from[i]);
        gestureStartedAt = now;
        gestureLifting = false;
        return false;
    }
    // Tested before `gestureLifting`, which is still true at this point; the other way round the
    // fingers would be released again and again.
    if (gestureReleased) {
        // The lift has shown for a frame: the next step's fingers are new ones.
        gestureStartedAt = -1;
        gestureLifting = false;
        gestureReleased = false;
        return true;
    }
    if (gestureLifting) {
        for (size_t i = 0; i < from.size(); ++i) touch.Release(static_cast<int>(i));
        gestureReleased = true;
        return false;
    }
    // The cap makes a slow frame stop at the target and not run past it.
    const double f = std::min(1.0, (now - gestureStartedAt) / seconds);
    for (size_t i = 0; i < from.size(); ++i) {
        const auto t = static_cast<float>(f);
        touch.Move(static_cast<int>(i), {from[i].x + (to[i].x - from[i].x) * t, from[i].y + (to[i].y - from[i].y) * t});
    }
    // The last position holds for a frame before the fingers lift, as a hand does.
    gestureLifting = f >= 1;
    return false;
}

eng::SceneObject* VisitPlayer::FindObject(eng::Engine& engine, const std::string& path) {
    auto colon = path.find(':');
    // A path reads "Scene:Root/Child/Leaf". Without a colon, with a scene that is not found or
    // with nothing after the colon the result is null.
    if (colon == std::string::npos) return nullptr;
    eng::Scene* scene = engine.Scenes().GetSceneByName(path.substr(0, colon));
    if (!scene) return nullptr;
    std::string_view rest = std::string_view(path).substr(colon + 1);
    eng::SceneObject* current = nullptr;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        // For the last name `slash` is npos, and substr then takes all that is left.
        std::string_view name = rest.substr(0, slash);
        if (!current) {
            // Root names may repeat; the first living one is taken, and the search does not come
            // back to try another if a child is missing below it.
            for (size_t i = 0; i < scene->RootCount() && !current; ++i)
                if (scene->Root(i).Name() == name && scene->Root(i).IsAlive()) current = &scene->Root(i);
        } else {
            current = current->FindChild(name);
        }
        if (!current) return nullptr;
        // A slash at the very end leaves nothing to look up, so "Map:A/B/" finds the same object
        // as "Map:A/B".
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return current;
}

}  // namespace guidehost
