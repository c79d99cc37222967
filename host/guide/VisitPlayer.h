#pragma once
// Plays a visit scenario on a running engine: one step after the other, checked once a frame in
// the input phase, each waiting step bounded by its time-out in engine time. The visit ends well
// at its end step (or after its last step) and fails with a text naming the step otherwise.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "host/guide/VisitScenario.h"

namespace eng {
class ScriptedPermissionRequester;
class FixedDiskSpace;
class SceneObject;
}  // namespace eng

namespace guidehost {

enum class VisitState { Running, Ended, Failed };

struct VisitHooks {
    // Taps the object at a path; false with `error` when it cannot.
    std::function<bool(eng::SceneObject& target, std::string& error)> tap;
    // Puts the pointer down on the object's centre (`down`) or lifts it there; false with `error`
    // when it cannot.
    std::function<bool(eng::SceneObject& target, bool down, std::string& error)> press;
    // Brings a server role up or down; false with `error` when it cannot.
    std::function<bool(const std::string& role, bool up, std::string& error)> setServer;
    // Replaces the faults a server role injects; false with `error` when it cannot.
    std::function<bool(const std::string& role, const std::vector<ServerFault>& faults, std::string& error)> setFaults;
    // Asks for a picture of the screen; false with `error` when it cannot be taken.
    std::function<bool(const std::string& name, std::string& error)> snapshot;
    // Types into the text field on the object (and submits it); false with `error` when it cannot.
    std::function<bool(eng::SceneObject& target, const std::string& text, bool submit, std::string& error)> type;
};

class VisitPlayer {
public:
    // Sets the scenario's device state (permissions, free disk) on the engine's native services.
    VisitPlayer(eng::Engine& engine, VisitScenario scenario, VisitHooks hooks);
    ~VisitPlayer();
    VisitPlayer(const VisitPlayer&) = delete;
    VisitPlayer& operator=(const VisitPlayer&) = delete;

    // Applies the launch state (servers) and starts checking steps every frame.
    void Start();

    // After the last frame: the log lines the app wrote after this frame's check (in the frame it
    // quit in) still satisfy the steps that wait for a line, the end step among them. Nothing
    // else runs.
    void CheckLastFrame();

    VisitState State() const { return state; }
    bool Finished() const { return state != VisitState::Running; }
    // Why the visit failed, naming the step.
    const std::string& FailureText() const { return failure; }
    int CurrentStep() const { return static_cast<int>(next) + 1; }
    const VisitScenario& Scenario() const { return scenario; }

    // Finds "Scene:Root/Child/..." among the loaded scenes; null when absent.
    static eng::SceneObject* FindObject(eng::Engine& engine, const std::string& path);

private:
    class LogTap;

    void OnFrame();
    // True when the current step is done; sets `failure` when it failed.
    bool RunStep(const VisitStep& step);
    bool SeenInLog(const std::string& text);
    void Fail(const std::string& text);
    // Hands each role's faults to the host; false (after Fail) when one cannot be set.
    bool SetFaults(const ServerFaults& faults, const std::string& where);
    // Plays one frame of a gesture whose fingers go from `from` to `to`; true when it is over.
    bool PlayGesture(const std::vector<eng::Vector2>& from, const std::vector<eng::Vector2>& to, double seconds);

    eng::Engine& engine;
    VisitScenario scenario;
    VisitHooks hooks;
    std::shared_ptr<LogTap> logTap;
    eng::ScriptedPermissionRequester* permissions = nullptr;
    eng::FixedDiskSpace* disk = nullptr;
    eng::FrameHookId hook = 0;
    VisitState state = VisitState::Running;
    std::string failure;
    size_t next = 0;
    double stepStarted = -1;
    // The virtual time the pointer of a running press step went down, or below 0.
    double pressedAt = -1;
    // A running drag or pinch: when its fingers went down (below 0: none), whether they have
    // reached their end and are lifted in the next frame, and whether they have been lifted (the
    // step ends a frame later, so that the lift is seen before other fingers come down).
    double gestureStartedAt = -1;
    bool gestureLifting = false;
    bool gestureReleased = false;
    double started = 0;
};

}  // namespace guidehost
