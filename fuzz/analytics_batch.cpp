// The body of "/analytics" as museum-server parses it: any bytes give an error message or
// between 1 and 1000 events within the limits, and the events written back as JSON lines parse
// to the same events again.

#include "host/museum-server/AnalyticsBatch.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto events = museum::AnalyticsBatch::Parse(body, error);
    if (!events) {
        Require(!error.empty());
        return 0;
    }
    Require(!events->empty() && events->size() <= museum::AnalyticsBatch::kMaxEvents);
    std::string lines;
    for (const auto& event : *events) {
        Require(!event.name.empty() && event.name.size() <= 64);
        Require(event.clientTime.size() <= 64);
        auto params = nlohmann::ordered_json::parse(event.paramsJson, nullptr, false);
        Require(params.is_object() && params.size() <= 64);
        nlohmann::ordered_json line = {{"name", event.name}, {"params", params}};
        if (!event.clientTime.empty()) line["time"] = event.clientTime;
        lines += line.dump() + "\n";
    }
    // A single event line would parse as one object; either way the same events come back.
    auto again = museum::AnalyticsBatch::Parse(lines, error);
    Require(again && again->size() == events->size());
    for (std::size_t i = 0; i < events->size(); ++i) {
        Require((*again)[i].name == (*events)[i].name);
        Require((*again)[i].paramsJson == (*events)[i].paramsJson);
        Require((*again)[i].clientTime == (*events)[i].clientTime);
    }
    return 0;
}
