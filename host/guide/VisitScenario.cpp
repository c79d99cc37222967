/*
 * Turns the JSON text of a visit into a checked VisitScenario and puts its steps back into words.
 * LoadVisitScenario reads a bounded amount of the file and hands it to ParseVisitScenario, which
 * parses the JSON and lets a Reader walk it from the top-level keys down to the single steps. The
 * Reader's methods share one error string: the first problem fills it, later ones leave it alone,
 * and a filled string makes the parse return nothing, however much was already read. DescribeStep,
 * IsSnapshotName and FaultRoles need no Reader and work on values alone.
 */
#include "host/guide/VisitScenario.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/JsonReader.h"
#include "engine/geo/LatLon.h"

namespace guidehost {
namespace {

using nlohmann::json;

// The reference server's own bounds for its fault hooks.
constexpr double kMaxFaultDelaySeconds = 120;
constexpr std::uint64_t kMaxTruncateBytes = 1u << 30;
// Bounds each role's list on its own: one faults object may carry 256 for "local" and another 256
// for "cloud".
constexpr std::size_t kMaxFaultsPerRole = 256;

// Reading stops at the first problem; `where` names the place for the error text.
class Reader {
public:
    // The error string must be empty on entry, since a text already in it would make Failed() true
    // from the start. ParseVisitScenario clears it first.
    Reader(const VisitScenarioLimits& limitsIn, std::string& errorIn) : limits(limitsIn), error(errorIn) {}

    // The error text doubles as the failure flag. Fail always writes at least the ": " separator,
    // so a failure can't leave the string empty.
    bool Failed() const { return !error.empty(); }

    // Keeps only the first problem. Callers may therefore go on reading after a failure with the
    // placeholder values the readers return, without a follow-up error hiding the real cause.
    void Fail(const std::string& where, const std::string& text) {
        if (error.empty()) error = where + ": " + text;
    }

    std::string Text(const json& value, const std::string& where) {
        if (!value.is_string()) {
            Fail(where, "expected a text");
            return {};
        }
        // The type check has to come first, because get_ref throws on a value that is not a
        // string. Taking a reference lets the length be checked before anything is copied.
        const auto& s = value.get_ref<const std::string&>();
        if (s.size() > limits.maxText) {
            Fail(where, "longer than " + std::to_string(limits.maxText) + " characters");
            return {};
        }
        return s;
    }

    double Seconds(const json& value, const std::string& where) {
        if (!value.is_number()) {
            Fail(where, "expected a number of seconds");
            return 0;
        }
        double s = value.get<double>();
        // Both ends are allowed, so 0 and 86400 pass. Callers that need a narrower range, such as
        // Fault and GestureSeconds, check it again on the returned value.
        if (!std::isfinite(s) || s < 0 || s > 86400) {
            Fail(where, "expected seconds from 0 to 86400");
            return 0;
        }
        return s;
    }

    std::uint64_t Bytes(const json& value, const std::string& where) {
        // True only for integers held as unsigned, so -1 and 1000.0 both fail here instead of
        // being converted to a byte count.
        if (!value.is_number_unsigned()) {
            Fail(where, "expected a whole number of bytes");
            return 0;
        }
        return value.get<std::uint64_t>();
    }

    bool Flag(const json& value, const std::string& where) {
        if (!value.is_boolean()) {
            Fail(where, "expected true or false");
            return false;
        }
        return value.get<bool>();
    }

    eng::PermissionAnswer Answer(const json& value, const std::string& where) {
        std::string name = Text(value, where);
        if (name == "granted") return eng::PermissionAnswer::Granted;
        if (name == "denied") return eng::PermissionAnswer::Denied;
        if (name == "ask") return eng::PermissionAnswer::ShouldAsk;
        if (!Failed()) Fail(where, "expected \"granted\", \"denied\" or \"ask\"");
        // A placeholder to have something to return. The error is set by now, so the scenario
        // holding it is dropped.
        return eng::PermissionAnswer::Denied;
    }

    // Accepts a single answer as shorthand for a list of one: "denied" gives the same result as
    // ["denied"]. An empty list passes and yields no answers, while a null, which callers pass for
    // a missing key, is neither text nor list and fails.
    std::vector<eng::PermissionAnswer> Answers(const json& value, const std::string& where) {
        std::vector<eng::PermissionAnswer> out;
        if (value.is_string()) {
            out.push_back(Answer(value, where));
            return out;
        }
        if (!value.is_array() || value.size() > 100) {
            Fail(where, "expected an answer or a list of at most 100 answers");
            return out;
        }
        for (size_t i = 0; i < value.size() && !Failed(); ++i)
            out.push_back(Answer(value[i], where + "[" + std::to_string(i) + "]"));
        return out;
    }

    std::string Role(const json& value, const std::string& where) {
        std::string role = Text(value, where);
        if (!Failed() && role != "local" && role != "cloud") Fail(where, "expected \"local\" or \"cloud\"");
        return role;
    }

    int Integer(const json& value, int low, int high, const std::string& where) {
        // The type test guards the conversions after it, which throw on a text. An unsigned value
        // too large for long long turns negative, so 18446744073709551615 becomes -1 and falls
        // below the lower bounds used here, 1 and 100.
        if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
            Fail(where, "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
            return 0;
        }
        return value.get<int>();
    }

    // Only "path" is required, but at least one effect must come with it. Checks on a value just
    // read are guarded by Failed(), since after a failure that value is a placeholder;
    // f.path.front(), for one, needs a text that is not empty.
    ServerFault Fault(const json& value, const std::string& where) {
        ServerFault f;
        if (!value.is_object()) {
            Fail(where, "expected a fault object");
            return f;
        }
        OnlyKeys(value, {"method", "path", "delay", "drop", "status", "body", "truncate", "times"}, where);
        if (Failed()) return f;
        if (value.contains("method")) {
            f.method = NonEmpty(value["method"], where + ".method");
            // Allows 1 to 16 capital letters: "GET" passes, "get" and "X-GET" fail. The empty name
            // was already turned down by NonEmpty.
            bool upper = f.method.size() <= 16;
            for (char c : f.method) upper = upper && c >= 'A' && c <= 'Z';
            if (!Failed() && !upper) Fail(where + ".method", "expected a method name such as \"GET\"");
        }
        // A missing key is read as a JSON null, which Text rejects with the key's place in the
        // message. The same pattern marks required keys throughout the steps, and it avoids
        // indexing a const object with an absent key, which the JSON library does not allow.
        f.path = NonEmpty(value.contains("path") ? value["path"] : json(), where + ".path");
        if (!Failed() && f.path.front() != '/') Fail(where + ".path", "must start with \"/\"");
        if (!Failed() && f.path.starts_with("/_test/"))
            Fail(where + ".path", "the server's control paths under /_test/ take no faults");
        if (value.contains("delay")) {
            f.delaySeconds = Seconds(value["delay"], where + ".delay");
            // Seconds has already accepted up to 86400, so this narrows the range: 120 passes, 121
            // fails.
            if (!Failed() && f.delaySeconds > kMaxFaultDelaySeconds)
                Fail(where + ".delay", "expected seconds from 0 to " + std::to_string(int(kMaxFaultDelaySeconds)));
        }
        if (value.contains("drop")) f.drop = Flag(value["drop"], where + ".drop");
        if (value.contains("status")) f.status = Integer(value["status"], 100, 599, where + ".status");
        if (value.contains("body")) f.body = Text(value["body"], where + ".body");
        if (value.contains("truncate")) {
            f.truncateBytes = Bytes(value["truncate"], where + ".truncate");
            if (!Failed() && *f.truncateBytes > kMaxTruncateBytes)
                Fail(where + ".truncate", "expected at most " + std::to_string(kMaxTruncateBytes) + " bytes");
        }
        if (value.contains("times")) f.times = Integer(value["times"], 1, 1000000, where + ".times");
        // Zero stands for "not given" in delay and status, so {"path": "/a", "delay": 0} is
        // rejected as doing nothing. Body and truncate are judged by presence instead: an empty
        // body or a truncate of 0 counts as an effect.
        if (!Failed() && f.delaySeconds == 0 && !f.drop && f.status == 0 && !f.body && !f.truncateBytes)
            Fail(where, "a fault must do something: delay, drop, status, body or truncate");
        return f;
    }

    // {"local": [fault, ...], "cloud": [...]}
    ServerFaults Faults(const json& value, const std::string& where) {
        ServerFaults out;
        if (!value.is_object() || value.empty()) {
            Fail(where, "expected {\"local\": [faults], \"cloud\": [faults]}");
            return out;
        }
        OnlyKeys(value, {"local", "cloud"}, where);
        for (auto it = value.begin(); it != value.end() && !Failed(); ++it) {
            std::string at = where + "." + it.key();
            // The entry is made before the list is read, so a role given as [] stays in the result
            // with no faults. DescribeStep words that as clearing the role's faults, which is
            // different from leaving the role out.
            auto& list = out[it.key()];
            if (!it->is_array() || it->size() > kMaxFaultsPerRole) {
                Fail(at, "expected a list of at most " + std::to_string(kMaxFaultsPerRole) + " faults");
                break;
            }
            for (size_t i = 0; i < it->size() && !Failed(); ++i)
                list.push_back(Fault((*it)[i], at + "[" + std::to_string(i) + "]"));
        }
        return out;
    }

    // Keys of `object` must all be in `known`.
    void OnlyKeys(const json& object, std::initializer_list<const char*> known, const std::string& where) {
        // Rejecting unknown keys turns a misspelt optional key into an error instead of a silently
        // used default. The key is cut to 64 bytes so that a huge one can't flood the message.
        for (auto it = object.begin(); it != object.end() && !Failed(); ++it) {
            bool found = false;
            for (const char* k : known) found = found || it.key() == k;
            if (!found) Fail(where, "unknown key \"" + it.key().substr(0, 64) + "\"");
        }
    }

    // Works in two passes. The first goes over all keys to read "timeout" and "note" and to find
    // the one action key; the second reads that action's argument into its step type. Splitting
    // them lets the keys stand in any order.
    VisitStep Step(const json& value, const std::string& where) {
        VisitStep step;
        if (!value.is_object()) {
            Fail(where, "expected an object");
            return step;
        }
        // Each name here needs a branch in the chain below. The last branch takes whatever is left
        // as "end", so a name added only here would be read as an end step.
        static const char* const kActions[] = {"wait", "waitForLog", "waitForObject", "tap", "press",
                                               "permission", "freeDisk", "server", "faults", "snapshot",
                                               "location", "drag", "pinch", "type", "end"};
        const char* action = nullptr;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "timeout") {
                step.timeoutSeconds = Seconds(*it, where + ".timeout");
            } else if (it.key() == "note") {
                step.note = Text(*it, where + ".note");
            } else {
                bool known = false;
                for (const char* a : kActions) known = known || it.key() == a;
                if (!known) {
                    Fail(where, "unknown step \"" + it.key().substr(0, 64) + "\"");
                } else if (action) {
                    // Keys come in the JSON library's sorted order, not the order of the file:
                    // {"wait": 1, "tap": "A:B"} is reported as "tap" and "wait".
                    Fail(where, "one action per step (\"" + std::string(action) + "\" and \"" + it.key() + "\")");
                } else {
                    // Points action at the entry in the static table, not at the key's own text,
                    // so it stays valid after the loop has moved on.
                    for (const char* a : kActions)
                        if (it.key() == a) action = a;
                }
            }
            if (Failed()) return step;
        }
        // Reached by {} and by a step that has only "timeout" or "note".
        if (!action) {
            Fail(where, "a step needs an action");
            return step;
        }
        const json& arg = value.at(action);
        std::string at = where + "." + action;
        std::string_view a = action;
        if (a == "wait") {
            step.action = WaitStep{Seconds(arg, at)};
        } else if (a == "waitForLog") {
            step.action = WaitForLogStep{NonEmpty(arg, at)};
        } else if (a == "waitForObject") {
            // A plain text is shorthand for an object with only "path". In both forms, what is not
            // given keeps the default of WaitForObjectStep.
            WaitForObjectStep s;
            if (arg.is_object()) {
                OnlyKeys(arg, {"path", "active", "shown"}, at);
                s.path = NonEmpty(arg.contains("path") ? arg["path"] : json(), at + ".path");
                if (arg.contains("active")) s.active = Flag(arg["active"], at + ".active");
                if (arg.contains("shown")) s.shown = Flag(arg["shown"], at + ".shown");
                // Tests whether "shown" was given, not its value, so "shown": false together with
                // "active": false is refused as well.
                if (!Failed() && s.shown && !s.active)
                    Fail(at, "\"shown\" asks about an active object: leave out \"active\": false");
            } else {
                s.path = NonEmpty(arg, at);
            }
            step.action = s;
        } else if (a == "tap") {
            step.action = TapStep{NonEmpty(arg, at)};
        } else if (a == "press") {
            PressStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"path\": ..., \"seconds\": ...}");
            } else {
                OnlyKeys(arg, {"path", "seconds"}, at);
                s.path = NonEmpty(arg.contains("path") ? arg["path"] : json(), at + ".path");
                // Required, unlike the "seconds" of drag and pinch, and bounded by Seconds alone:
                // a press may last 0 seconds or more than the 60 a gesture is allowed.
                s.seconds = Seconds(arg.contains("seconds") ? arg["seconds"] : json(), at + ".seconds");
            }
            step.action = s;
        } else if (a == "permission") {
            PermissionStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"name\": ..., \"answers\": ...}");
            } else {
                OnlyKeys(arg, {"name", "answers"}, at);
                s.permission = NonEmpty(arg.contains("name") ? arg["name"] : json(), at + ".name");
                s.answers = Answers(arg.contains("answers") ? arg["answers"] : json(), at + ".answers");
            }
            step.action = s;
        } else if (a == "freeDisk") {
            step.action = FreeDiskStep{Bytes(arg, at)};
        } else if (a == "server") {
            ServerStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"role\": ..., \"up\": ...}");
            } else {
                OnlyKeys(arg, {"role", "up"}, at);
                s.role = Role(arg.contains("role") ? arg["role"] : json(), at + ".role");
                s.up = Flag(arg.contains("up") ? arg["up"] : json(), at + ".up");
            }
            step.action = s;
        } else if (a == "faults") {
            step.action = FaultsStep{Faults(arg, at)};
        } else if (a == "snapshot") {
            std::string name = NonEmpty(arg, at);
            // The name was read with the general text limit; this narrows it to the characters and
            // the 64-byte length that IsSnapshotName accepts.
            if (!Failed() && !IsSnapshotName(name))
                Fail(at, "a snapshot's name is 1 to 64 letters, digits, \"-\", \"_\" or \".\", not starting with \".\"");
            step.action = SnapshotStep{name};
        } else if (a == "location") {
            step.action = Location(arg, at);
        } else if (a == "drag") {
            DragStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"from\": [x, y], \"to\": [x, y], \"seconds\": ...}");
            } else {
                OnlyKeys(arg, {"from", "to", "seconds"}, at);
                s.from = Point(arg.contains("from") ? arg["from"] : json(), at + ".from");
                s.to = Point(arg.contains("to") ? arg["to"] : json(), at + ".to");
                // Optional: without it the duration set by DragStep itself stays. Pinch does the
                // same with its own default.
                if (arg.contains("seconds")) s.seconds = GestureSeconds(arg["seconds"], at + ".seconds");
            }
            step.action = s;
        } else if (a == "pinch") {
            PinchStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"at\": [x, y], \"from\": D, \"to\": D, \"seconds\": ...}");
            } else {
                OnlyKeys(arg, {"at", "from", "to", "seconds"}, at);
                s.at = Point(arg.contains("at") ? arg["at"] : json(), at + ".at");
                // The two distances share the 0 to 16384 range of coordinates and may be equal or
                // in either order, so a pinch can close as well as open.
                s.fromDistance = Pixels(arg.contains("from") ? arg["from"] : json(), at + ".from");
                s.toDistance = Pixels(arg.contains("to") ? arg["to"] : json(), at + ".to");
                if (arg.contains("seconds")) s.seconds = GestureSeconds(arg["seconds"], at + ".seconds");
            }
            step.action = s;
        } else if (a == "type") {
            TypeStep s;
            if (!arg.is_object()) {
                Fail(at, "expected {\"path\": ..., \"text\": ..., \"submit\": ...}");
            } else {
                OnlyKeys(arg, {"path", "text", "submit"}, at);
                s.path = NonEmpty(arg.contains("path") ? arg["path"] : json(), at + ".path");
                // Uses Text and not NonEmpty: "text" must be there, but it may be "".
                s.text = Text(arg.contains("text") ? arg["text"] : json(), at + ".text");
                if (arg.contains("submit")) s.submit = Flag(arg["submit"], at + ".submit");
            }
            step.action = s;
        } else {
            step.action = EndStep{NonEmpty(arg, at)};
        }
        return step;
    }

    // Takes either "lat, lon" alone or an object with "at", "enabled" or both. The position is
    // only pointed to at first, so both forms share the check at the end; the pointer leads into
    // the parsed document, which outlives this call.
    LocationStep Location(const json& arg, const std::string& where) {
        LocationStep s;
        const json* position = nullptr;
        if (arg.is_string()) {
            position = &arg;
        } else if (arg.is_object()) {
            OnlyKeys(arg, {"at", "enabled"}, where);
            if (arg.contains("at")) position = &arg["at"];
            if (arg.contains("enabled")) s.enabled = Flag(arg["enabled"], where + ".enabled");
            // Turns down {}, which would change nothing. {"enabled": false} passes, because the
            // test is whether the key was given and not what it says.
            if (!Failed() && !position && !s.enabled) Fail(where, "give \"at\", \"enabled\" or both");
        } else {
            Fail(where, "expected \"lat, lon\" or {\"at\": \"lat, lon\", \"enabled\": ...}");
        }
        if (position && !Failed()) {
            std::string text = NonEmpty(*position, where);
            if (!Failed()) {
                // Parsing serves only as a check here. The step keeps the original text, so
                // whoever uses it has to parse it again.
                auto parsed = eng::LatLon::Parse(text);
                if (!parsed.value) Fail(where, parsed.error);
                s.at = text;
            }
        }
        return s;
    }

    // A screen point in pixels: [x, y], origin bottom left.
    eng::Vector2 Point(const json& value, const std::string& where) {
        if (!value.is_array() || value.size() != 2) {
            Fail(where, "expected [x, y] in pixels");
            return {};
        }
        // Braces evaluate from left to right, so x is checked before y: [20000, -1] is reported at
        // [0].
        return {Pixels(value[0], where + "[0]"), Pixels(value[1], where + "[1]")};
    }

    float Pixels(const json& value, const std::string& where) {
        if (!value.is_number()) {
            Fail(where, "expected a number of pixels");
            return 0;
        }
        double v = value.get<double>();
        // The range is checked on the double, before narrowing, so an out-of-range number can't be
        // rounded into a valid float.
        if (!std::isfinite(v) || v < 0 || v > 16384) {
            Fail(where, "expected pixels from 0 to 16384");
            return 0;
        }
        return static_cast<float>(v);
    }

    double GestureSeconds(const json& value, const std::string& where) {
        double s = Seconds(value, where);
        // Excludes the 0 that Seconds lets through: 0.5 and 60 pass, 0 and 61 fail.
        if (!Failed() && (s <= 0 || s > 60)) Fail(where, "a gesture takes more than 0 and at most 60 seconds");
        return s;
    }

    std::string NonEmpty(const json& value, const std::string& where) {
        std::string s = Text(value, where);
        // Text also returns an empty string when it fails, so the guard separates a text that is
        // really empty from one that could not be read.
        if (!Failed() && s.empty()) Fail(where, "must not be empty");
        return s;
    }

    // Reads the top level in a fixed order: unknown keys, then the format, then the launch state,
    // and the steps last. That order decides which problem is reported when a document has
    // several.
    VisitScenario Scenario(const json& doc) {
        VisitScenario out;
        if (!doc.is_object()) {
            Fail("scenario", "expected a JSON object");
            return out;
        }
        OnlyKeys(doc, {"format", "name", "description", "launchUrl", "freeDiskBytes", "permissions", "servers",
                       "faults", "timeLimit", "steps", "world", "recording"},
                 "scenario");
        if (Failed()) return out;
        // The presence test must come first because a const object can't be indexed with an absent
        // key. A format of another type, such as a number, simply compares unequal and gets the
        // same message.
        if (!doc.contains("format") || doc["format"] != "museum-guide-visit/1") {
            Fail("format", "expected \"museum-guide-visit/1\"");
            return out;
        }
        // A missing name becomes "visit", but a name given as "" is an error. The optional keys
        // after it are read without a check in between, since Fail keeps the first problem anyway.
        out.name = doc.contains("name") ? NonEmpty(doc["name"], "name") : std::string("visit");
        if (doc.contains("description")) out.description = Text(doc["description"], "description");
        if (doc.contains("launchUrl")) out.launchUrl = Text(doc["launchUrl"], "launchUrl");
        if (doc.contains("freeDiskBytes")) out.freeDiskBytes = Bytes(doc["freeDiskBytes"], "freeDiskBytes");
        if (doc.contains("timeLimit")) out.timeLimitSeconds = Seconds(doc["timeLimit"], "timeLimit");
        if (doc.contains("permissions")) {
            const json& p = doc["permissions"];
            if (!p.is_object() || p.size() > 100) {
                Fail("permissions", "expected an object of at most 100 permissions");
            } else {
                for (auto it = p.begin(); it != p.end() && !Failed(); ++it) {
                    std::string where = "permissions." + it.key().substr(0, 64);
                    // "default" is a reserved key here and takes a single answer, so a list fails
                    // for it. It also counts towards the limit of 100.
                    if (it.key() == "default")
                        out.defaultPermission = Answer(*it, where);
                    else
                        out.permissions[it.key()] = Answers(*it, where);
                }
            }
        }
        if (doc.contains("servers")) {
            const json& s = doc["servers"];
            if (!s.is_object()) {
                Fail("servers", "expected {\"local\": true|false, \"cloud\": true|false}");
            } else {
                // A role that is left out gets no entry in out.servers, which keeps "not said"
                // apart from false.
                OnlyKeys(s, {"local", "cloud"}, "servers");
                for (auto it = s.begin(); it != s.end() && !Failed(); ++it)
                    out.servers[it.key()] = Flag(*it, "servers." + it.key());
            }
        }
        if (doc.contains("faults") && !Failed()) out.faults = Faults(doc["faults"], "faults");
        // Both keys share one shape check, and the object is stored as it stands. What is inside
        // it is not looked at here, so mistakes in it don't show up in this parse.
        for (const char* camera : {"world", "recording"}) {
            if (!doc.contains(camera) || Failed()) continue;
            if (!doc[camera].is_object()) Fail(camera, "expected an object");
            else (camera == std::string_view("world") ? out.world : out.recording) = doc[camera];
        }
        if (!Failed() && out.world && out.recording) Fail("recording", "a visit has a world or a recording, not both");
        if (Failed()) return out;
        // The list must be there, but an empty one passes.
        if (!doc.contains("steps") || !doc["steps"].is_array()) {
            Fail("steps", "expected a list of steps");
            return out;
        }
        const json& steps = doc["steps"];
        // Checked before the first step is read, so an oversized list costs no work per step.
        if (steps.size() > limits.maxSteps) {
            Fail("steps", "more than " + std::to_string(limits.maxSteps) + " steps");
            return out;
        }
        for (size_t i = 0; i < steps.size() && !Failed(); ++i) {
            VisitStep step = Step(steps[i], "steps[" + std::to_string(i) + "]");
            // Counts from one, as VisitPlayer::CurrentStep does, while error places count from
            // zero: a problem at steps[2] concerns what DescribeStep calls step 3.
            step.index = static_cast<int>(i) + 1;
            out.steps.push_back(std::move(step));
        }
        return out;
    }

private:
    // Both members refer to objects of the caller, so a Reader must not outlive the call that made
    // it.
    const VisitScenarioLimits& limits;
    std::string& error;
};

}  // namespace

std::optional<VisitScenario> ParseVisitScenario(const std::string& text, std::string& error,
                                                const VisitScenarioLimits& limits) {
    error.clear();
    eng::JsonError jsonError;
    auto doc = eng::JsonReader::Parse(text, {limits.maxFileBytes, limits.maxDepth}, jsonError);
    // Every kind but None returns from this switch. The code after it dereferences the document,
    // so a new error kind needs a returning case here.
    switch (jsonError.kind) {
        case eng::JsonError::Kind::None: break;
        case eng::JsonError::Kind::TooLarge:
            error = "scenario: larger than " + std::to_string(limits.maxFileBytes) + " bytes";
            return std::nullopt;
        case eng::JsonError::Kind::TooDeep:
            error = "scenario: nested deeper than " + std::to_string(limits.maxDepth) + " levels";
            return std::nullopt;
        case eng::JsonError::Kind::Syntax:
            error = "scenario: not valid JSON at " + jsonError.Place() + ": " + jsonError.reason;
            return std::nullopt;
    }
    Reader reader(limits, error);
    VisitScenario scenario = reader.Scenario(*doc);
    // The scenario may be half filled at this point. It is handed out only when no problem was
    // noted.
    if (reader.Failed()) return std::nullopt;
    return scenario;
}

std::optional<VisitScenario> LoadVisitScenario(const std::string& path, std::string& error,
                                               const VisitScenarioLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::string text;
    // One byte more than the limit is enough to show that a file is too large without reading all
    // of it. With a limit of 1000, a file of 5000 bytes leaves 1001 in the buffer and the parser
    // can refuse it; a file of exactly 1000 leaves 1000.
    text.resize(limits.maxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer puts the stream in a failed state, which is normal here.
    // gcount still tells how many bytes arrived, and without this cut the text would end in zero
    // bytes.
    text.resize(static_cast<size_t>(in.gcount()));
    auto scenario = ParseVisitScenario(text, error, limits);
    // The base directory is the scenario file's folder: "a/b/visit.json" gives "a/b", and a bare
    // "visit.json" gives "." in place of an empty path. Only loading from a file sets it;
    // ParseVisitScenario has no path to take it from.
    if (!scenario) error = path + ": " + error;
    else scenario->baseDir = std::filesystem::path(path).parent_path().empty() ? std::filesystem::path(".")
                                                                             : std::filesystem::path(path).parent_path();
    return scenario;
}

// Picks the wording through std::visit, which needs a call operator for every step type, so a type
// added to the variant without one does not compile. A tap as the third step reads "step 3 (tap
// Scene:Root/Child)".
std::string DescribeStep(const VisitStep& step) {
    struct Describe {
        std::string operator()(const WaitStep& s) const { return "wait " + Num(s.seconds) + " s"; }
        std::string operator()(const WaitForLogStep& s) const { return "wait for the log line \"" + s.text + "\""; }
        std::string operator()(const WaitForObjectStep& s) const {
            // "shown" decides the wording whenever it is given. The parser has refused it together
            // with an inactive object, so nothing is lost by leaving "active" out.
            if (s.shown) return "wait for " + s.path + (*s.shown ? " to show its page" : " to hide its page");
            return "wait for " + s.path + (s.active ? " to be active" : " to be inactive or gone");
        }
        std::string operator()(const TapStep& s) const { return "tap " + s.path; }
        std::string operator()(const PressStep& s) const { return fmt::format("press {} for {} s", s.path, s.seconds); }
        std::string operator()(const PermissionStep& s) const {
            std::string answers;
            for (auto a : s.answers) answers += std::string(answers.empty() ? "" : ", ") + eng::PermissionAnswerName(a);
            return "answer " + s.permission + " with " + answers;
        }
        std::string operator()(const FreeDiskStep& s) const {
            return "free disk space " + std::to_string(s.bytes) + " bytes";
        }
        std::string operator()(const ServerStep& s) const {
            return "the " + s.role + " server " + (s.up ? "answers" : "goes down");
        }
        std::string operator()(const FaultsStep& s) const {
            std::string roles;
            // One phrase per role, joined by commas: {"cloud": []} reads "the cloud server clears
            // its faults", and two faults for local read "the local server takes 2 fault(s)".
            for (const auto& [role, list] : s.faults)
                roles += std::string(roles.empty() ? "" : ", ") + "the " + role + " server " +
                         (list.empty() ? "clears its faults" : "takes " + std::to_string(list.size()) + " fault(s)");
            return roles;
        }
        std::string operator()(const SnapshotStep& s) const { return "snapshot " + s.name; }
        std::string operator()(const LocationStep& s) const {
            std::string out = "the visitor";
            // Either half may be missing, and " and" appears only when both are there: "the
            // visitor turns location on and is at 48.1, 11.6".
            if (s.enabled) out += *s.enabled ? " turns location on" : " turns location off";
            if (s.at) out += std::string(s.enabled ? " and" : "") + " is at " + *s.at;
            return out;
        }
        std::string operator()(const DragStep& s) const {
            return fmt::format("drag from ({}, {}) to ({}, {}) in {} s", s.from.x, s.from.y, s.to.x, s.to.y, s.seconds);
        }
        std::string operator()(const PinchStep& s) const {
            return fmt::format("pinch at ({}, {}) from {} to {} px in {} s", s.at.x, s.at.y, s.fromDistance,
                               s.toDistance, s.seconds);
        }
        std::string operator()(const TypeStep& s) const {
            // Shows at most the first 64 bytes, and the dots appear only when something was cut,
            // so a text of exactly 64 is shown whole.
            return "type \"" + s.text.substr(0, 64) + (s.text.size() > 64 ? "..." : "") + "\" into " + s.path +
                   (s.submit ? " and submit" : "");
        }
        std::string operator()(const EndStep& s) const { return "end at the log line \"" + s.text + "\""; }
        // Stream output drops trailing zeros and keeps six significant digits: 2.5 gives "2.5",
        // where std::to_string would give "2.500000".
        static std::string Num(double v) {
            std::ostringstream o;
            o << v;
            return o.str();
        }
    };
    return "step " + std::to_string(step.index) + " (" + std::visit(Describe{}, step.action) + ")";
}

bool IsSnapshotName(std::string_view name) {
    // The emptiness test has to stand before front(), which needs at least one character.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (char c : name) {
        // Compares against plain ASCII ranges, so the result does not depend on the locale and
        // letters with accents are refused. A slash is not in the set either, which keeps a name
        // to a single path component.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// Gathers the roles from the launch faults and from every faults step, each once. A role counts
// even when its list is empty, because setting no faults still concerns that server.
std::set<std::string> FaultRoles(const VisitScenario& scenario) {
    std::set<std::string> roles;
    for (const auto& entry : scenario.faults) roles.insert(entry.first);
    for (const auto& step : scenario.steps)
        if (auto* f = std::get_if<FaultsStep>(&step.action))
            for (const auto& entry : f->faults) roles.insert(entry.first);
    return roles;
}

}  // namespace guidehost
