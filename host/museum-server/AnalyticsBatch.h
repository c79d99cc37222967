#pragma once
// The body of a POST "/analytics": usage events to keep.
//
// Accepted forms: one event object, a JSON array of them, or JSON lines (one object per line).
// An event is {"name":"qrOpened","params":{"qrContent":"...","deviceVolume":0.5,...},"time":"..."}:
// "name" is required (a letter, then letters, digits or "_", at most 64), "params" is an object
// of at most 64 scalar values (strings up to 1024 bytes), "time" an optional client time text.
// A batch holds at most 1000 events; one bad event refuses the whole batch.

#include "host/museum-server/DocumentStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace museum {

class AnalyticsBatch {
public:
    static constexpr std::size_t kMaxEvents = 1000;
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;  // what the server takes in a request
    static constexpr int kMaxDepth = 8;                        // an array of events is three deep

    static std::optional<std::vector<StoredEvent>> Parse(std::string_view body, std::string& error);
};

}  // namespace museum
