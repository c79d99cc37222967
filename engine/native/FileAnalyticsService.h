#pragma once
// Analytics on the desktop: events appended as JSON lines to a file in the data folder
// ({"name":...,"params":{...},"time":...}, parameters in their order), and, when a server address
// is set, posted to "<address>/analytics" as well. A failed post is logged once per failure and
// loses nothing: the file keeps every event.

#include <optional>
#include <string>
#include <vector>

#include "engine/native/AnalyticsService.h"

namespace eng {

struct FileAnalyticsSettings {
    std::string file;                    // the JSON-lines file
    std::string serverAddress;           // "http://127.0.0.1:8080"; empty: file only
    std::vector<std::string> consents;   // what the consent check answers
    std::optional<std::string> consentFailureReason;  // set: the consent check fails with it
};

class FileAnalyticsService final : public AnalyticsService {
public:
    explicit FileAnalyticsService(FileAnalyticsSettings settings);

    void CheckForRequiredConsents(std::function<void(const std::vector<std::string>&)> success,
                                  std::function<void(const ConsentCheckError&)> failure) override;
    void RecordEvent(const std::string& name, const AnalyticsParameters& parameters) override;

    int RecordedCount() const { return recorded; }

private:
    FileAnalyticsSettings settings;
    int recorded = 0;
};

}  // namespace eng
