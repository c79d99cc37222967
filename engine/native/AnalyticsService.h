#pragma once
// The cloud analytics service: the consent check and custom events with parameters.
// The desktop implementation (FileAnalyticsService) writes each event as one JSON line to a file
// and, when an address is configured, posts it to the museum server, which keeps it.

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace eng {

using AnalyticsValue = std::variant<std::string, float, int, bool>;
// Parameters in the order they were added.
using AnalyticsParameters = std::vector<std::pair<std::string, AnalyticsValue>>;

struct ConsentCheckError {
    std::string reason;  // the name of the reason, for example "NoInternet"
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    // Exactly one of the callbacks runs, on the main thread (possibly at once).
    virtual void CheckForRequiredConsents(std::function<void(const std::vector<std::string>&)> success,
                                          std::function<void(const ConsentCheckError&)> failure) = 0;
    virtual void RecordEvent(const std::string& name, const AnalyticsParameters& parameters) = 0;
};

}  // namespace eng
