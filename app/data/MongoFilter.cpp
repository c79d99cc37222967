/*
 * Checks text character by character against fixed ASCII ranges and length limits, and builds the
 * equality filter only from text that has passed.
 */
#include "app/data/MongoFilter.h"

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool MongoFilter::IsSafeCode(std::string_view code) {
    if (code.empty() || code.size() > 16) return false;
    for (char c : code)
        if (!IsLetter(c) && c != '-') return false;
    return true;
}

bool MongoFilter::IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '-') return false;
    return true;
}

std::optional<std::string> MongoFilter::Equals(std::string_view field, std::string_view value) {
    if (!IsSafeName(field) || !IsSafeName(value)) return std::nullopt;
    // For "content_type" and "Audio" the result is {'content_type':'Audio'}; neither part can
    // contain an apostrophe, so neither can end its quotes early.
    return "{'" + std::string(field) + "':'" + std::string(value) + "'}";
}
