/*
 * Turns a request body into a list of checked events, or into one error text. Parse first settles
 * which of the accepted forms the body has and collects the raw JSON values, then passes each one
 * through ReadEvent, which checks its members and builds the StoredEvent. Nothing is returned
 * until every value has passed, so a caller never gets part of a batch. ReadEvent words its errors
 * without a position, and Parse puts the event's number in front.
 */
#include "host/museum-server/AnalyticsBatch.h"

#include <nlohmann/json.hpp>

#include "engine/core/JsonReader.h"

namespace museum {

namespace {
constexpr std::size_t kMaxEventNameLength = 64;
constexpr std::size_t kMaxParams = 64;
constexpr std::size_t kMaxStringBytes = 1024;
constexpr std::size_t kMaxTimeLength = 64;

// Serves both event names and parameter names. The ranges are compared by hand, so the result does
// not depend on the locale and the bytes of non-ASCII letters are refused.
bool IsName(std::string_view name) {
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || name.size() > kMaxEventNameLength || !alpha(name.front())) return false;
    for (char c : name) {
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

std::optional<StoredEvent> ReadEvent(const nlohmann::ordered_json& json, std::string& error) {
    if (!json.is_object()) {
        error = "an event must be a JSON object";
        return std::nullopt;
    }
    StoredEvent event;
    // Starts as an empty object, so an event without "params" is stored with one rather than with
    // null.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    bool haveName = false;
    for (const auto& [key, value] : json.items()) {
        if (key == "name") {
            // The type test must come first: get_ref throws when the value is not a string.
            if (!value.is_string() || !IsName(value.get_ref<const std::string&>())) {
                error = "\"name\" must be an event name (a letter, then letters, digits or \"_\")";
                return std::nullopt;
            }
            event.name = value.get<std::string>();
            haveName = true;
        } else if (key == "params") {
            if (!value.is_object() || value.size() > kMaxParams) {
                error = "\"params\" must be an object of at most 64 values";
                return std::nullopt;
            }
            for (const auto& [param, paramValue] : value.items()) {
                if (!IsName(param)) {
                    error = "parameter name is not allowed: \"" + param + "\"";
                    return std::nullopt;
                }
                if (paramValue.is_object() || paramValue.is_array() ||
                    (paramValue.is_string() && paramValue.get_ref<const std::string&>().size() > kMaxStringBytes)) {
                    error = "parameter \"" + param + "\" must be a string (up to 1024 bytes), number or boolean";
                    return std::nullopt;
                }
            }
            params = value;
        } else if (key == "time") {
            if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxTimeLength) {
                error = "\"time\" must be a text of at most 64 characters";
                return std::nullopt;
            }
            event.clientTime = value.get<std::string>();
        } else {
            error = "unknown event member \"" + key + "\"";
            return std::nullopt;
        }
    }
    // Members may come in any order, so a missing name is known only after the loop.
    if (!haveName) {
        error = "an event has no \"name\"";
        return std::nullopt;
    }
    event.paramsJson = eng::JsonText(params);
    return event;
}
}  // namespace

std::optional<std::vector<StoredEvent>> AnalyticsBatch::Parse(std::string_view body, std::string& error) {
    const eng::JsonLimits limits{.maxBytes = kMaxBodyBytes, .maxDepth = kMaxDepth};
    std::vector<nlohmann::ordered_json> items;
    eng::JsonError jsonError;
    auto whole = eng::JsonReader::ParseOrdered(body, limits, jsonError);
    // This has to be settled before the fallback to lines. There the limit is applied to each line
    // by itself, so a large body of short lines would pass it.
    if (jsonError.kind == eng::JsonError::Kind::TooLarge) {
        error = "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        return std::nullopt;
    }
    // Elements are moved out unchecked; one that is not an object is refused by ReadEvent. An
    // empty array adds nothing and ends at the "holds no events" error.
    if (whole && whole->is_array()) {
        for (auto& item : *whole) items.push_back(std::move(item));
    } else if (whole) {
        items.push_back(std::move(*whole));
    } else {
        std::size_t lineNumber = 0;
        std::size_t start = 0;
        while (start < body.size()) {
            std::size_t end = body.find('\n', start);
            // The last line needs no newline. `start` then becomes one more than the body's size,
            // which ends the loop.
            if (end == std::string_view::npos) end = body.size();
            std::string_view line = body.substr(start, end - start);
            ++lineNumber;
            start = end + 1;
            // Blank lines are skipped after being counted, so the number in an error matches the
            // body as sent. The "\r" lets bodies with CRLF line ends through.
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            auto json = eng::JsonReader::ParseOrdered(line, limits, jsonError);
            if (!json) {
                error = "line " + std::to_string(lineNumber) +
                        (jsonError.kind == eng::JsonError::Kind::TooDeep
                             ? " is nested deeper than " + std::to_string(kMaxDepth) + " levels"
                             : std::string(" is not valid JSON"));
                return std::nullopt;
            }
            items.push_back(std::move(*json));
            // The 1001st event is enough for the size check below to refuse the batch, so the
            // remaining lines are not parsed.
            if (items.size() > kMaxEvents) break;
        }
    }
    if (items.empty()) {
        error = "the body holds no events";
        return std::nullopt;
    }
    if (items.size() > kMaxEvents) {
        error = "at most 1000 events per request";
        return std::nullopt;
    }
    std::vector<StoredEvent> events;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto event = ReadEvent(items[i], error);
        if (!event) {
            // Counts events from 1, not lines: with blank lines in the body the two numbers
            // differ.
            error = "event " + std::to_string(i + 1) + ": " + error;
            return std::nullopt;
        }
        events.push_back(std::move(*event));
    }
    return events;
}

}  // namespace museum
