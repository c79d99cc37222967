#pragma once
// The one class that talks to the document database: turns a "find" or a "distinct" query into
// one HTTP POST with a JSON body and hands the whole answer text to a callback. It parses nothing.
//
//   StartSequence(client->Find("qr_content", "{}", [](const std::string& body) { ... }));
//
// - Each call returns a step sequence for the caller to run on its own object; the request is
//   built and sent when the sequence starts and the callback runs when the answer has arrived.
//   Stopping the sequence (its owner destroyed or deactivated) aborts the transfer.
// - On success (a completed transfer with a status below 400) the callback gets the body, even
//   an empty one. Anything else ends the step without the callback and logs the transport's
//   error text: at information level for Find, as an error for FindDistinct.
// - Every request has a time-out (kTimeoutSeconds unless the constructor is given another), so a hung server is reported as a failure.
// - Collection and field names must pass MongoFilter::IsSafeName; a name that does not is logged
//   and nothing is sent. The filter text is sent as the caller wrote it (build it from checked
//   parts, MongoFilter::Equals).
// - The key goes only into the "Api-Key" header, never into a log line.

#include <functional>
#include <string>

#include "engine/core/Sequence.h"
#include "engine/net/HttpRequest.h"

class MongoDBClient {
public:
    using Callback = std::function<void(const std::string&)>;
    static constexpr double kTimeoutSeconds = 30;

    MongoDBClient(std::string baseUrl, std::string apiKey, double timeoutSecondsIn = kTimeoutSeconds)
        : _baseUrl(std::move(baseUrl)), _apiKey(std::move(apiKey)), timeoutSeconds(timeoutSecondsIn) {}

    eng::Sequence Find(std::string collection, std::string filterJson, Callback callback) const;
    eng::Sequence FindDistinct(std::string collection, std::string fieldName, Callback callback) const;

    const std::string& BaseUrl() const { return _baseUrl; }
    bool HasApiKey() const { return !_apiKey.empty(); }

    // The requests as they go on the wire (also for tests).
    eng::HttpRequest BuildFindRequest(const std::string& collection, const std::string& filterJson) const;
    eng::HttpRequest BuildDistinctRequest(const std::string& collection, const std::string& fieldName) const;

private:
    enum class Operation { Find, Distinct };
    static eng::Sequence Run(eng::HttpRequest request, Callback callback, Operation operation);

    std::string _baseUrl;
    std::string _apiKey;
    double timeoutSeconds;
};
