#pragma once
// A visit scenario: what the visitor and the world do during one run of the host, as a list of
// steps played in order (the format is written down in demo/visits/README.md).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Vector2.h"
#include "engine/native/PermissionRequester.h"

namespace guidehost {

// Each step kind is one struct; a new kind is one more alternative of VisitStep::Action.
struct WaitStep {
    double seconds = 0;
};
struct WaitForLogStep {
    std::string text;  // a part of one log line
};
struct WaitForObjectStep {
    std::string path;  // "Scene:Root/Child/..."
    bool active = true;
    std::optional<bool> shown;  // the object's page is shown (true) or hidden (false)
};
struct TapStep {
    std::string path;
};
// Presses the object's centre, holds for `seconds` of virtual time, then releases.
struct PressStep {
    std::string path;
    double seconds = 0;
};
struct PermissionStep {
    std::string permission;
    std::vector<eng::PermissionAnswer> answers;
};
struct FreeDiskStep {
    std::uint64_t bytes = 0;
};
struct ServerStep {
    std::string role;  // "local" or "cloud"
    bool up = true;
};
// One fault a reference server injects for the requests that match it (the server's fault hooks).
struct ServerFault {
    std::string method;  // empty: any
    std::string path;    // exact, or a prefix when it ends in "*"
    double delaySeconds = 0;
    bool drop = false;
    int status = 0;  // 0: the route's own status
    std::optional<std::string> body;
    std::optional<std::uint64_t> truncateBytes;
    int times = -1;  // -1: every matching request
};
using ServerFaults = std::map<std::string, std::vector<ServerFault>>;  // role -> its faults, in order
struct FaultsStep {
    ServerFaults faults;  // replaces the faults of the roles it names
};
// Asks the host for a picture of the screen (guide --screens), named `name` after its time.
struct SnapshotStep {
    std::string name;
};
// Moves the visitor (the device's location provider): a new fix and/or the service on or off.
struct LocationStep {
    std::optional<std::string> at;  // "lat, lon"
    std::optional<bool> enabled;
};
// One finger from `from` to `to` over `seconds` (screen pixels, origin bottom left), then lifted.
struct DragStep {
    eng::Vector2 from;
    eng::Vector2 to;
    double seconds = 0.5;
};
// Two fingers about `at`, side by side, from `fromDistance` to `toDistance` pixels apart over
// `seconds`, then lifted.
struct PinchStep {
    eng::Vector2 at;
    float fromDistance = 0;
    float toDistance = 0;
    double seconds = 0.5;
};
// Types `text` into the text field at `path` (replacing what it held), and submits it when asked.
struct TypeStep {
    std::string path;
    std::string text;
    bool submit = true;
};
struct EndStep {
    std::string text;  // the log line that marks the scripted end
};

struct VisitStep {
    using Action = std::variant<WaitStep, WaitForLogStep, WaitForObjectStep, TapStep, PressStep, PermissionStep,
                                FreeDiskStep, ServerStep, FaultsStep, SnapshotStep, LocationStep, DragStep, PinchStep,
                                TypeStep, EndStep>;
    Action action;
    double timeoutSeconds = 30;  // virtual time a waiting step may take
    std::string note;
    int index = 0;  // position in the file, from 1
};

struct VisitScenario {
    std::string name;
    std::string description;
    std::optional<std::string> launchUrl;
    std::optional<std::uint64_t> freeDiskBytes;
    eng::PermissionAnswer defaultPermission = eng::PermissionAnswer::Granted;
    std::map<std::string, std::vector<eng::PermissionAnswer>> permissions;
    std::map<std::string, bool> servers;  // role -> up at launch
    ServerFaults faults;                  // role -> faults at launch
    double timeLimitSeconds = 600;
    std::vector<VisitStep> steps;
    // What the AR camera sees: a world it walks through (rendered) or a recording of a walk, as
    // the camera feeds read them (engine/xr/WORLD.md, RECORDING.md); at most one of the two.
    std::optional<nlohmann::json> world;
    std::optional<nlohmann::json> recording;
    // Pictures and recordings the scenario names are relative to its own folder.
    std::filesystem::path baseDir = ".";
};

struct VisitScenarioLimits {
    std::size_t maxFileBytes = 1 << 20;
    int maxDepth = 16;  // objects and arrays inside each other
    std::size_t maxSteps = 10000;
    std::size_t maxText = 4096;
};

// Parses a scenario from its JSON text. On an error returns nothing and sets `error` to a text
// that names the place ("steps[3].tap: ...").
std::optional<VisitScenario> ParseVisitScenario(const std::string& text, std::string& error,
                                                const VisitScenarioLimits& limits = {});
std::optional<VisitScenario> LoadVisitScenario(const std::string& path, std::string& error,
                                               const VisitScenarioLimits& limits = {});

// The roles whose faults the scenario sets, at launch or in a step: their servers must run with
// fault hooks from the start.
std::set<std::string> FaultRoles(const VisitScenario& scenario);

// A snapshot's name becomes part of a file name: 1 to 64 letters, digits, "-", "_" and ".", not
// starting with ".".
bool IsSnapshotName(std::string_view name);

// A short human text for a step, for progress and failure lines.
std::string DescribeStep(const VisitStep& step);

}  // namespace guidehost
