#pragma once
// Analytics on the desktop: events appended as JSON lines to a file in the data folder
// ({"name":...,"params":{...},"time":...}, parameters in their order), and, when a server address
// is set, posted to "<address>/analytics" as well, with the server's key in "Api-Key" once the app
// has one (the key the app's database client uses; never logged). A failed post is logged once per
// failure and loses nothing: the file keeps every event.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/native/AnalyticsService.h"

namespace eng {

struct FileAnalyticsSettings {
    std::string file;                    // the JSON-lines file
    std::string serverAddress;           // "http://127.0.0.1:8080"; empty: serverAddressSource
    std::vector<std::string> consents;   // what the consent check answers
    std::optional<std::string> consentFailureReason;  // set: the consent check fails with it
    // The key for "Api-Key", asked at each post: the app learns it from its remote configuration
    // after analytics has started. Empty, or answering empty: no key is sent.
    std::function<std::string()> apiKey;
    // Without serverAddress, the address asked at each post: one the app learns after analytics has
    // started (from its remote configuration). Empty: file only. Only http(s) addresses are posted to.
    std::function<std::string()> serverAddressSource;
};

class FileAnalyticsService final : public AnalyticsService {
public:
    explicit FileAnalyticsService(FileAnalyticsSettings settings);

    void CheckForRequiredConsents(std::function<void(const std::vector<std::string>&)> success,
                                  std::function<void(const ConsentCheckError&)> failure) override;
    void RecordEvent(const std::string& name, const AnalyticsParameters& parameters) override;

    int RecordedCount() const { return recorded; }
    // Posts the server answered with success, and posts that failed (refused or unanswered).
    int SentCount() const { return posts->sent; }
    int FailedCount() const { return posts->failed; }

private:
    struct PostCounts {
        int sent = 0;
        int failed = 0;
    };
    FileAnalyticsSettings settings;
    int recorded = 0;
    bool refusedAddressLogged = false;
    // Shared with the posts' completions, which may run after the service is gone.
    std::shared_ptr<PostCounts> posts = std::make_shared<PostCounts>();
};

}  // namespace eng
