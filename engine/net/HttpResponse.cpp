/*
 * Names results for display and looks up response headers.
 */
#include "engine/net/HttpResponse.h"

#include "engine/core/AsciiText.h"

#include <algorithm>
#include <cctype>

namespace eng {

std::string_view HttpResultName(HttpResult result) {
    switch (result) {
        case HttpResult::Success: return "Success";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::DataError: return "DataError";
        case HttpResult::Aborted: return "Aborted";
    }
    return "?";
}

std::string HttpResponse::Header(std::string_view name) const {
    // Only the wanted name is lowered, as stored names already are. The first of several equal
    // headers wins, and a missing header looks the same as an empty one.
    auto wanted = AsciiLower(name);
    for (auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

}  // namespace eng
