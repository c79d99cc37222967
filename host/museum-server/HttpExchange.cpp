/*
 * Looks up query parameters and headers in the request's ordered pair lists, and builds the JSON
 * error reply. Parameter names must match exactly, header names in any ASCII case.
 */
#include "host/museum-server/HttpExchange.h"

#include "engine/core/AsciiText.h"
#include "engine/core/JsonReader.h"

#include <nlohmann/json.hpp>

namespace museum {

namespace {
// Returns a pointer into the caller's list, so an absent name (null) differs from one with an
// empty value. The pointer lasts only while that list is unchanged; with duplicates the first one
// wins.
template <typename Pairs>
const std::string* FindExchangeValue(const Pairs& pairs, std::string_view name, bool anyCase) {
    for (const auto& [key, value] : pairs) {
        if (anyCase ? eng::EqualsIgnoringAsciiCase(key, name) : key == name) return &value;
    }
    return nullptr;
}
}  // namespace

bool HttpRequest::HasParam(std::string_view name) const { return FindExchangeValue(params, name, false) != nullptr; }

std::string HttpRequest::Param(std::string_view name) const {
    const std::string* value = FindExchangeValue(params, name, false);
    return value ? *value : std::string();
}

bool HttpRequest::HasHeader(std::string_view name) const { return FindExchangeValue(headers, name, true) != nullptr; }

std::string HttpRequest::Header(std::string_view name) const {
    const std::string* value = FindExchangeValue(headers, name, true);
    return value ? *value : std::string();
}

HttpReply HttpReply::Error(int status, const std::string& message) {
    HttpReply reply;
    reply.status = status;
    reply.body = eng::JsonText(nlohmann::json{{"error", message}});
    return reply;
}

}  // namespace museum
