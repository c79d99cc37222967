/*
 * Keeps a token bucket per address and charges one token for each write. Take refills a bucket
 * from the time passed since its last update, so no timer is needed, and calls Forget when a new
 * address meets a full table. One mutex guards all buckets.
 */
#include "host/museum-server/ClientRateLimiter.h"

#include <algorithm>
#include <cmath>

namespace museum {

ClientRateLimiter::ClientRateLimiter(Limits limitsIn) : limits(limitsIn) {}

std::optional<ClientRateLimiter::Refusal> ClientRateLimiter::Take(const std::string& address, Clock::time_point now) {
    if (!Limited()) return std::nullopt;
    const double perSecond = limits.perMinute / 60.0;
    // A write costs a whole token, so a bucket capped below 1 could never pay for one.
    const double burst = std::max(1.0, limits.burst);
    std::lock_guard lock(mutex);
    auto it = buckets.find(address);
    if (it == buckets.end()) {
        if (buckets.size() >= std::max<std::size_t>(1, limits.maxClients)) Forget(now);
        it = buckets.emplace(address, Bucket{burst, now}).first;
    }
    Bucket& bucket = it->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    // `now` is read before the lock is taken, so a thread that waited may bring an earlier time
    // than the bucket holds. The bucket is then left as it is.
    if (elapsed > 0) {
        bucket.tokens = std::min(burst, bucket.tokens + elapsed * perSecond);
        bucket.updated = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        bucket.refusing = false;
        return std::nullopt;
    }
    // At 120 a minute, 2 tokens come back per second: with 0.25 left the wait is 0.375 s, rounded
    // up to 1.
    const double wait = (1.0 - bucket.tokens) / perSecond;
    const bool first = !bucket.refusing;
    bucket.refusing = true;
    return Refusal{std::chrono::seconds(std::max<long long>(1, static_cast<long long>(std::ceil(wait)))), first};
}

// Called with the mutex held when the table is full.
void ClientRateLimiter::Forget(Clock::time_point now) {
    const double perSecond = limits.perMinute / 60.0;
    const double burst = std::max(1.0, limits.burst);
    auto oldest = buckets.end();
    for (auto it = buckets.begin(); it != buckets.end();) {
        const double elapsed = std::chrono::duration<double>(now - it->second.updated).count();
        if (it->second.tokens + elapsed * perSecond >= burst) {
            it = buckets.erase(it);  // full again: nothing to remember
            continue;
        }
        if (oldest == buckets.end() || it->second.updated < oldest->second.updated) oldest = it;
        ++it;
    }
    // Runs only if the sweep freed no place.
    if (buckets.size() >= std::max<std::size_t>(1, limits.maxClients) && oldest != buckets.end()) buckets.erase(oldest);
}

std::size_t ClientRateLimiter::TrackedClients() const {
    std::lock_guard lock(mutex);
    return buckets.size();
}

}  // namespace museum
