/*
 * Turns JSON descriptions of faults into hooks, hands them out one request at a time and keeps a
 * bounded log of requests. ParseList checks the JSON without taking the lock and builds plain
 * FaultHook values; Add stores them, Take searches them in the order they were added, and List
 * shows what is left. The hooks, the log and the stop flag share one mutex, so calls may come from
 * several threads. Shutdown is final: nothing resets the flag, so a later Sleep returns at once.
 */
#include "host/museum-server/FaultHooks.h"

namespace museum {

namespace {
constexpr int kMaxDelayMs = 120000;
constexpr std::size_t kMaxHooks = 256;
constexpr std::size_t kMaxRecordedBody = 4096;

// Stops at the first bad member, with `error` naming it. The checks on the path and on the hook's
// effect wait until the loop is done, because they need the whole object.
std::optional<FaultHook> ParseHook(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = "a hook must be a JSON object";
        return std::nullopt;
    }
    FaultHook hook;
    for (const auto& item : json.items()) {
        // Named references, not a structured binding: the lambdas below capture them.
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        auto wantInt = [&](int low, int high, int& out) {
            // Compared as long long before narrowing to int: 4294967297 is refused here, where a
            // conversion first could have made it 1.
            if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high) {
                error = "\"" + key + "\" must be an integer from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            out = value.get<int>();
            return true;
        };
        auto wantString = [&](std::string& out) {
            if (!value.is_string()) {
                error = "\"" + key + "\" must be a string";
                return false;
            }
            out = value.get<std::string>();
            return true;
        };
        bool ok = true;
        if (key == "method") {
            ok = wantString(hook.method);
        } else if (key == "path") {
            ok = wantString(hook.path);
        } else if (key == "delayMs") {
            ok = wantInt(0, kMaxDelayMs, hook.delayMs);
        } else if (key == "drop") {
            if (!value.is_boolean()) {
                error = "\"drop\" must be true or false";
                return std::nullopt;
            }
            hook.drop = value.get<bool>();
        } else if (key == "status") {
            ok = wantInt(100, 599, hook.status);
        } else if (key == "body") {
            std::string body;
            ok = wantString(body);
            hook.body = std::move(body);
        } else if (key == "contentType") {
            ok = wantString(hook.contentType);
        } else if (key == "truncateBytes") {
            int bytes = 0;
            ok = wantInt(0, 1 << 30, bytes);
            hook.truncateBytes = static_cast<std::size_t>(bytes);
        } else if (key == "times") {
            ok = wantInt(1, 1000000, hook.times);
        } else {
            error = "unknown hook member \"" + key + "\"";
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
    }
    if (hook.path.empty() || hook.path.front() != '/') {
        error = "a hook needs a \"path\" starting with \"/\"";
        return std::nullopt;
    }
    if (hook.path.starts_with("/_test/")) {
        error = "hooks cannot apply to the control paths under /_test/";
        return std::nullopt;
    }
    // `body` and `truncateBytes` are tested for presence, so an empty body or a cut at 0 bytes
    // counts as an effect. A content type alone does not.
    if (hook.delayMs == 0 && !hook.drop && hook.status == 0 && !hook.body && !hook.truncateBytes) {
        error = "a hook must do something: delayMs, drop, status, body or truncateBytes";
        return std::nullopt;
    }
    return hook;
}
}  // namespace

bool FaultHook::Matches(const std::string& requestMethod, const std::string& requestPath) const {
    if (!method.empty() && method != requestMethod) return false;
    if (!path.empty() && path.back() == '*') return requestPath.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return requestPath == path;
}

nlohmann::json FaultHook::ToJson() const {
    nlohmann::json json;
    if (!method.empty()) json["method"] = method;
    json["path"] = path;
    if (delayMs > 0) json["delayMs"] = delayMs;
    if (drop) json["drop"] = true;
    if (status > 0) json["status"] = status;
    if (body) json["body"] = *body;
    if (truncateBytes) json["truncateBytes"] = *truncateBytes;
    // Shows the uses left, not those asked for: a hook added with 3 lists 2 after one Take.
    if (times >= 0) json["times"] = times;
    return json;
}

// All or nothing: one bad hook discards the hooks parsed before it. An empty array is valid and
// gives an empty list.
std::optional<std::vector<FaultHook>> FaultHook::ParseList(const nlohmann::json& json, std::string& error) {
    std::vector<FaultHook> list;
    if (json.is_array()) {
        if (json.size() > kMaxHooks) {
            error = "at most 256 hooks";
            return std::nullopt;
        }
        for (const auto& item : json) {
            auto hook = ParseHook(item, error);
            if (!hook) return std::nullopt;
            list.push_back(std::move(*hook));
        }
    } else {
        auto hook = ParseHook(json, error);
        if (!hook) return std::nullopt;
        list.push_back(std::move(*hook));
    }
    return list;
}

void FaultHooks::Add(std::vector<FaultHook> added) {
    std::lock_guard lock(mutex);
    for (auto& hook : added) {
        // At the cap the oldest hook makes room, so adding never fails but can push out a hook
        // that still had uses left.
        if (hooks.size() >= kMaxHooks) hooks.erase(hooks.begin());
        hooks.push_back(std::move(hook));
    }
}

void FaultHooks::Clear() {
    std::lock_guard lock(mutex);
    hooks.clear();
}

nlohmann::json FaultHooks::List() const {
    std::lock_guard lock(mutex);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& hook : hooks) list.push_back(hook.ToJson());
    return list;
}

// Finding and counting down happen under one lock, so two requests at once cannot both take the
// last use of a hook.
std::optional<FaultHook> FaultHooks::Take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (!it->Matches(method, path)) continue;
        // Copied before the count goes down, because the erase below destroys the stored hook.
        FaultHook hook = *it;
        if (it->times > 0 && --it->times == 0) hooks.erase(it);
        return hook;
    }
    return std::nullopt;
}

bool FaultHooks::Sleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // The wait releases the mutex, so other calls go on during a long delay. The predicate covers
    // spurious wake-ups and a stop that came before the wait.
    return !stopSignal.wait_for(lock, delay, [this] { return stopping; });
}

void FaultHooks::Shutdown() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex so that a Sleep between testing the flag and starting to wait cannot
        // miss the notification.
        stopping = true;
    }
    stopSignal.notify_all();
}

void FaultHooks::Record(RequestRecord record) {
    // Cut before taking the lock; `bodyBytes` is left as the caller set it.
    if (record.body.size() > kMaxRecordedBody) record.body.resize(kMaxRecordedBody);
    std::lock_guard lock(mutex);
    if (records.size() >= kMaxRecords) records.pop_front();
    records.push_back(std::move(record));
}

nlohmann::json FaultHooks::Requests() const {
    std::lock_guard lock(mutex);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& record : records) {
        list.push_back({{"method", record.method},
                        {"path", record.path},
                        {"query", record.query},
                        {"apiKey", record.apiKey},
                        {"contentType", record.contentType},
                        {"bodyBytes", record.bodyBytes},
                        {"body", record.body},
                        {"status", record.status},
                        {"fault", record.fault}});
    }
    return list;
}

void FaultHooks::ClearRequests() {
    std::lock_guard lock(mutex);
    records.clear();
}

}  // namespace museum
