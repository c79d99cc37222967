#pragma once
// Writes per client address, as token buckets: each address may send `burst` writes at once and
// then `perMinute` a minute. Memory is bounded: at most `maxClients` addresses are tracked; an
// address whose bucket has filled up again is the same as one never seen and is forgotten first,
// and when every tracked address is still busy the one seen longest ago goes.
//
//   ClientRateLimiter writes({.perMinute = 120, .burst = 60});
//   auto refusal = writes.Take(request.remoteAddress);
//   if (refusal) ... 429 with "Retry-After: " + seconds of refusal->retryAfter

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace museum {

class ClientRateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        double perMinute = 120;   // 0: no limit
        double burst = 60;
        std::size_t maxClients = 10000;
    };

    explicit ClientRateLimiter(Limits limits);

    bool Limited() const { return limits.perMinute > 0; }
    struct Refusal {
        std::chrono::seconds retryAfter;
        bool first;  // the first since the address last wrote: the one worth a log line
    };
    // Nothing when `address` may write now (one write is counted); else how long until it may.
    std::optional<Refusal> Take(const std::string& address, Clock::time_point now = Clock::now());

    std::size_t TrackedClients() const;

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
        bool refusing = false;
    };
    void Forget(Clock::time_point now);

    const Limits limits;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
};

}  // namespace museum
