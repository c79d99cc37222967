/*
 * Sends find and distinct queries to a database's HTTP interface and hands the raw answer body to
 * a callback. Find and FindDistinct check the names, build the request at once and return the
 * sequence made by Run, which sends it and waits. The callback runs only for a successful answer;
 * a refused name or a failed transfer is just logged, so callers must not count on being called
 * back.
 */
#include "app/data/MongoDBClient.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/data/MongoFilter.h"
#include "app/data/RecordParser.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

namespace {

// Aborts the transfer when the step is stopped before its answer came.
struct PendingTransfer {
    eng::HttpClient* client = nullptr;
    eng::HttpHandle handle;
    PendingTransfer() = default;
    PendingTransfer(const PendingTransfer&) = delete;
    PendingTransfer& operator=(const PendingTransfer&) = delete;
    // Runs when the sequence ends or is destroyed while waiting. After an answer the handle is no
    // longer pending and nothing is aborted.
    ~PendingTransfer() {
        if (client && handle && client->IsPending(handle)) client->Abort(handle);
    }
};

}  // namespace

// The filter is inserted as it stands and must be a complete JSON value: collection "items" with
// filter {} gives {"collection":"items","filter":{}}.
eng::HttpRequest MongoDBClient::BuildFindRequest(const std::string& collection, const std::string& filterJson) const {
    std::string body = "{\"collection\":\"" + collection + "\",\"filter\":" + filterJson + "}";
    std::replace(body.begin(), body.end(), '\'', '"');
    auto request = eng::HttpRequest::Post(_baseUrl + "/find", std::move(body), timeoutSeconds);
    request.headers.emplace_back("Content-Type", "application/json");
    if (!_apiKey.empty()) request.headers.emplace_back("Api-Key", _apiKey);
    request.maxResponseBytes = RecordParser::kMaxBodyBytes;
    return request;
}

eng::HttpRequest MongoDBClient::BuildDistinctRequest(const std::string& collection,
                                                     const std::string& fieldName) const {
    auto request = eng::HttpRequest::Post(
        _baseUrl + "/distinct", "{\"collection\":\"" + collection + "\",\"field\":\"" + fieldName + "\"}",
        timeoutSeconds);
    request.headers.emplace_back("Content-Type", "application/json");
    if (!_apiKey.empty()) request.headers.emplace_back("Api-Key", _apiKey);
    request.maxResponseBytes = RecordParser::kMaxBodyBytes;
    return request;
}

eng::Sequence MongoDBClient::Find(std::string collection, std::string filterJson, Callback callback) const {
    // The name goes into the JSON body without escaping, so it is checked first. The empty
    // sequence returned here sends nothing.
    if (!MongoFilter::IsSafeName(collection)) {
        eng::Log::Error("MongoDBClient: refused the collection name \"{}\"", collection);
        return {};
    }
    return Run(BuildFindRequest(collection, filterJson), std::move(callback), Operation::Find);
}

eng::Sequence MongoDBClient::FindDistinct(std::string collection, std::string fieldName, Callback callback) const {
    if (!MongoFilter::IsSafeName(collection) || !MongoFilter::IsSafeName(fieldName)) {
        eng::Log::Error("MongoDBClient: refused the collection or field name \"{}\", \"{}\"", collection, fieldName);
        return {};
    }
    return Run(BuildDistinctRequest(collection, fieldName), std::move(callback), Operation::Distinct);
}

// Uses no member of the client and takes its arguments by value, so they live in the coroutine
// across the wait and a running query does not depend on the MongoDBClient.
eng::Sequence MongoDBClient::Run(eng::HttpRequest request, Callback callback, Operation operation) {
    // Shared with the response handler, so an answer has a place to go even if the sequence has
    // ended by then.
    auto response = std::make_shared<std::optional<eng::HttpResponse>>();
    PendingTransfer transfer;
    transfer.client = &eng::HttpClient::Get();
    transfer.handle = transfer.client->SendUnowned(request, [response](const eng::HttpResponse& r) { *response = r; });
    // Only trivially copyable captures inside the awaited expression: GCC 12 may destroy a
    // temporary's captures twice there.
    const std::optional<eng::HttpResponse>* arrived = response.get();
    co_await eng::Until([arrived] { return arrived->has_value(); });
    // The first dereference goes through the shared pointer, the second through the optional,
    // which the wait above has filled.
    const eng::HttpResponse& answer = **response;
    if (!answer.Succeeded()) {
        if (operation == Operation::Find)
            eng::Log::Info(answer.error);
        else
            eng::Log::Error(answer.error);
        co_return;
    }
    if (callback) callback(answer.body);
}
