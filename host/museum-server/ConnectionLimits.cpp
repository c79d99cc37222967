/*
 * Counts open connections in all and per address under one mutex, so that the check and the count
 * in TryAdmit are one step. Release undoes exactly one admission and ignores an address that has
 * none.
 */
#include "host/museum-server/ConnectionLimits.h"

namespace museum {

ConnectionLimits::ConnectionLimits(std::size_t maxInAllIn, std::size_t maxPerClientIn)
    : maxInAll(maxInAllIn), maxPerClient(maxPerClientIn) {}

ConnectionLimits::Admission ConnectionLimits::TryAdmit(const std::string& address) {
    std::lock_guard lock(mutex);
    if (open >= maxInAll) return Admission::TooManyInAll;
    std::size_t& mine = perClient[address];
    if (mine >= maxPerClient) return Admission::TooManyFromClient;
    ++mine;
    ++open;
    return Admission::Admitted;
}

void ConnectionLimits::Release(const std::string& address) {
    std::lock_guard lock(mutex);
    auto it = perClient.find(address);
    if (it == perClient.end() || it->second == 0) return;
    // Dropping the entry at zero keeps the map from growing with every address that ever
    // connected.
    if (--it->second == 0) perClient.erase(it);
    --open;
}

std::size_t ConnectionLimits::Open() const {
    std::lock_guard lock(mutex);
    return open;
}

}  // namespace museum
