/*
 * Checks the body of a query and later applies it to documents. ParseFind and ParseDistinct differ
 * only in the kind they pass to Parse, which reads the members and leaves the filter to
 * ReadFilter. The result is a plain list of field and value pairs, and Matches tests a document
 * against all of them. Every refusal returns no query and puts its reason into `error`.
 */
#include "host/museum-server/DocumentQuery.h"

#include "engine/core/JsonReader.h"

namespace museum {

namespace {
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxEqualities = 32;
// A query is two levels deep; deeper bodies are refused before their members are looked at.
constexpr eng::JsonLimits kQueryBodyLimits{.maxBytes = 1024 * 1024, .maxDepth = 16};

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends to the query as it goes, so after a refusal some equalities may already be in it. Parse
// then drops the whole query.
bool ReadFilter(const nlohmann::json& filter, DocumentQuery& query, std::string& error) {
    if (!filter.is_object()) {
        error = "\"filter\" must be an object";
        return false;
    }
    if (filter.size() > kMaxEqualities) {
        error = "a filter may compare at most 32 fields";
        return false;
    }
    for (const auto& [key, value] : filter.items()) {
        // Operators and dotted paths would fail the field name check below as well. They are
        // caught first so that the caller learns which feature is not supported, instead of just
        // that the name is wrong. The test for an empty key guards front().
        if (!key.empty() && key.front() == '$') {
            error = "filter operator \"" + key + "\" is not supported; only equality on top-level fields";
            return false;
        }
        if (key.find('.') != std::string::npos) {
            error = "filter field \"" + key + "\" is a nested path; only top-level fields are supported";
            return false;
        }
        if (!DocumentQuery::IsFieldName(key)) {
            error = "filter field name is not allowed: \"" + key + "\"";
            return false;
        }
        if (value.is_object() || value.is_array()) {
            error = "filter value of \"" + key + "\" must be a string, number, boolean or null";
            return false;
        }
        query.equalities.emplace_back(key, value);
    }
    return true;
}
}  // namespace

bool DocumentQuery::IsCollectionName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || !IsAlpha(name.front())) return false;
    for (char c : name) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '_') return false;
    }
    return true;
}

// Looser than a collection name: it may begin with "_" and contain "-", so "_id" is a field name
// but not a collection name.
bool DocumentQuery::IsFieldName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    if (!IsAlpha(name.front()) && name.front() != '_') return false;
    for (char c : name) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '_' && c != '-') return false;
    }
    return true;
}

std::optional<DocumentQuery> DocumentQuery::ParseFind(std::string_view body, std::string& error) {
    return Parse(Kind::Find, body, error);
}

std::optional<DocumentQuery> DocumentQuery::ParseDistinct(std::string_view body, std::string& error) {
    return Parse(Kind::Distinct, body, error);
}

std::optional<DocumentQuery> DocumentQuery::Parse(Kind kind, std::string_view body, std::string& error) {
    eng::JsonError jsonError;
    auto parsed = eng::JsonReader::Parse(body, kQueryBodyLimits, jsonError);
    // Bad syntax gets a short message of its own; the other kinds, such as a body that is too
    // large or too deep, are described by the reader's text. Together the two checks must catch
    // every failed parse, because `parsed` is dereferenced right after them.
    if (jsonError.kind == eng::JsonError::Kind::Syntax) {
        error = "the request body is not valid JSON";
        return std::nullopt;
    }
    if (jsonError) {
        error = "the request body is not usable: " + jsonError.Text();
        return std::nullopt;
    }
    const nlohmann::json& json = *parsed;
    if (!json.is_object()) {
        error = "the request body must be a JSON object";
        return std::nullopt;
    }
    DocumentQuery query;
    query.kind = kind;
    bool haveCollection = false;
    bool haveField = false;
    // Members may come in any order, so the two flags record what was seen and the required ones
    // are checked after the loop. "field" in a find request falls through to the unknown member
    // error, as it is accepted for Distinct alone.
    for (const auto& [key, value] : json.items()) {
        if (key == "collection") {
            if (!value.is_string() || !IsCollectionName(value.get_ref<const std::string&>())) {
                error = "\"collection\" must be a collection name (letters, digits, \"_\")";
                return std::nullopt;
            }
            query.collection = value.get<std::string>();
            haveCollection = true;
        } else if (key == "filter") {
            if (!ReadFilter(value, query, error)) return std::nullopt;
        } else if (key == "field" && kind == Kind::Distinct) {
            if (!value.is_string() || !IsFieldName(value.get_ref<const std::string&>())) {
                error = "\"field\" must be a top-level field name";
                return std::nullopt;
            }
            query.field = value.get<std::string>();
            haveField = true;
        } else {
            error = "unknown member \"" + key + "\" in the request body";
            return std::nullopt;
        }
    }
    if (!haveCollection) {
        error = "the request body has no \"collection\"";
        return std::nullopt;
    }
    if (kind == Kind::Distinct && !haveField) {
        error = "the request body has no \"field\"";
        return std::nullopt;
    }
    return query;
}

// A document that is not an object matches nothing, not even an empty filter. This is what keeps
// out the discarded values that DocumentStore::Documents puts in place of unreadable texts.
bool DocumentQuery::Matches(const nlohmann::json& document) const {
    if (!document.is_object()) return false;
    for (const auto& [key, expected] : equalities) {
        auto it = document.find(key);
        // A missing field counts as null: {"room":null} matches a document without "room", while
        // {"room":3} does not.
        if (it == document.end()) {
            if (!expected.is_null()) return false;
            continue;
        }
        // Compares JSON values, not their text: 1 equals 1.0, but the string "1" does not equal
        // the number 1.
        if (*it != expected) return false;
    }
    return true;
}

}  // namespace museum
