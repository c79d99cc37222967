#pragma once
// The outcome of one HTTP request, reported exactly once.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

enum class HttpResult {
    Success,          // the transfer completed with a status below 400
    ConnectionError,  // no connection, name not resolved, time-out, TLS failure
    ProtocolError,    // the server answered with a status of 400 or more
    DataError,        // the answer could not be received whole (too large, cut short)
    Aborted,          // aborted by the app
};

std::string_view HttpResultName(HttpResult result);

struct HttpResponse {
    HttpResult result = HttpResult::ConnectionError;
    long status = 0;    // 0 when no answer came
    std::string error;  // the transport's error text; empty on success
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

    bool Succeeded() const { return result == HttpResult::Success; }
    // The value of a header (name compared without case), or empty.
    std::string Header(std::string_view name) const;
};

}  // namespace eng
