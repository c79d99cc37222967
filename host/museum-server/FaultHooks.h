#pragma once
// Fault hooks for tests, present only when the server runs with --test-hooks.
//
// A hook matches a request by method (empty: any) and path (exact, or a prefix when it ends in
// "*") and, for the next `times` matching requests (default: every one), does some of:
//   delayMs        wait before answering (at most 120 s; ends early when the server stops)
//   drop           close the connection without sending anything
//   status / body  answer with this status and body instead of the route's own answer
//   truncateBytes  send the route's full Content-Length but only this many body bytes, then
//                  close the connection
// The hooks also keep a log of the requests received (without any key), so that tests can see
// what a client sent. Hooks never apply to the control paths under "/_test/".

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace museum {

struct FaultHook {
    std::string method;
    std::string path;
    int delayMs = 0;
    bool drop = false;
    int status = 0;
    std::optional<std::string> body;
    std::string contentType = "application/json";
    std::optional<std::size_t> truncateBytes;
    int times = -1;  // -1: unlimited

    bool Matches(const std::string& requestMethod, const std::string& requestPath) const;
    nlohmann::json ToJson() const;
    // One hook object, or an array of them. Unknown members and out-of-range values are errors.
    static std::optional<std::vector<FaultHook>> ParseList(const nlohmann::json& json, std::string& error);
};

struct RequestRecord {
    std::string method;
    std::string path;
    std::string query;
    std::string apiKey;  // "absent", "accepted" or "rejected"; never the key itself
    std::string contentType;
    std::string body;    // at most 4 KiB
    std::size_t bodyBytes = 0;
    int status = 0;
    std::string fault;   // what a hook did, if anything
};

class FaultHooks {
public:
    void Add(std::vector<FaultHook> hooks);
    void Clear();
    nlohmann::json List() const;

    // The first hook that matches, used up by one; nothing when none matches.
    std::optional<FaultHook> Take(const std::string& method, const std::string& path);

    // Sleeps up to `delay`; returns early (false) once Shutdown was called.
    bool Sleep(std::chrono::milliseconds delay);
    void Shutdown();

    void Record(RequestRecord record);
    nlohmann::json Requests() const;
    void ClearRequests();

private:
    static constexpr std::size_t kMaxRecords = 2000;

    mutable std::mutex mutex;
    std::vector<FaultHook> hooks;
    std::deque<RequestRecord> records;
    std::condition_variable stopSignal;
    bool stopping = false;
};

}  // namespace museum
