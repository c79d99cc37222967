#pragma once
// How many connections the server holds, in all and per client address, and whether one more
// may come in. Many phones share one address behind a museum's Wi-Fi router or a carrier's NAT,
// so the per-address cap is generous; it is there so that one client cannot take every place.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace museum {

class ConnectionLimits {
public:
    enum class Admission { Admitted, TooManyFromClient, TooManyInAll };

    ConnectionLimits(std::size_t maxInAll, std::size_t maxPerClient);

    // Counts the connection when it is admitted; each admitted one is given back with Release.
    Admission TryAdmit(const std::string& address);
    void Release(const std::string& address);

    std::size_t Open() const;
    std::size_t MaxInAll() const { return maxInAll; }
    std::size_t MaxPerClient() const { return maxPerClient; }

private:
    const std::size_t maxInAll;
    const std::size_t maxPerClient;
    mutable std::mutex mutex;
    std::size_t open = 0;
    std::unordered_map<std::string, std::size_t> perClient;
};

}  // namespace museum
