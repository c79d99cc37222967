/*
 * Converts positions between text and a pair of doubles, and judges whether a pair is usable.
 * Parse checks the length, trims, splits at the only comma and reads each half with the same
 * helper, stopping at the first fault, whose message goes into the result. Problem then applies
 * the range rules, so parsed positions and those built in code are held to the same limits.
 */
#include "engine/geo/LatLon.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/core/AsciiText.h"

namespace eng {

namespace {

// One number of the pair; `what` names it in the error.
std::optional<double> ParseLatLonNumber(std::string_view part, std::string_view what, std::string& error) {
    part = TrimAscii(part);
    if (part.empty()) {
        error = fmt::format("the {} is missing", what);
        return std::nullopt;
    }
    // The sign is stripped from this copy only; the messages quote the part as it was written.
    std::string_view digits = part;
    // from_chars takes a minus but no plus; "+-1" stays an error.
    const bool plus = digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && (digits.front() == '+' || digits.front() == '-'))) {
        error = fmt::format("the {} \"{}\" is not a number", what, LogSafe(part));
        return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        error = fmt::format("the {} \"{}\" is out of range", what, LogSafe(part));
        return std::nullopt;
    }
    // from_chars stops at the first character it cannot use, so "12abc" reads as 12 and only the
    // end position shows that something is left over.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        error = fmt::format("the {} \"{}\" is not a number", what, LogSafe(part));
        return std::nullopt;
    }
    if (!std::isfinite(value)) {  // "inf" and "nan" are numbers to from_chars, not to a position
        error = fmt::format("the {} \"{}\" is not a finite number", what, LogSafe(part));
        return std::nullopt;
    }
    return value;
}

}  // namespace

LatLonParseResult LatLon::Parse(std::string_view text) {
    LatLonParseResult result;
    // Measured before trimming, so surrounding white space counts towards the limit. The message
    // gives the size and does not quote the text.
    if (text.size() > MaxTextLength) {
        result.error = fmt::format("a position of {} characters is longer than {}", text.size(), MaxTextLength);
        return result;
    }
    std::string_view trimmed = TrimAscii(text);
    if (trimmed.empty()) {
        result.error = "the position is empty";
        return result;
    }
    auto comma = trimmed.find(',');
    if (comma == std::string_view::npos) {
        result.error = fmt::format("\"{}\" has no comma between latitude and longitude", LogSafe(trimmed));
        return result;
    }
    // Refuses decimal commas: "50,08, 14,42" has three commas and could otherwise be split in the
    // wrong place.
    if (trimmed.find(',', comma + 1) != std::string_view::npos) {
        result.error = fmt::format("\"{}\" has more than one comma", LogSafe(trimmed));
        return result;
    }
    auto latitude = ParseLatLonNumber(trimmed.substr(0, comma), "latitude", result.error);
    if (!latitude) return result;
    auto longitude = ParseLatLonNumber(trimmed.substr(comma + 1), "longitude", result.error);
    if (!longitude) return result;
    LatLon position{*latitude, *longitude};
    // An empty problem leaves the error empty and sets the value, so exactly one of the two is
    // filled.
    result.error = position.Problem();
    if (result.error.empty()) result.value = position;
    return result;
}

std::string LatLon::Problem() const {
    // Finiteness is tested first because a NaN compares false with every limit and would pass the
    // range checks below.
    if (!std::isfinite(latitude)) return fmt::format("the latitude {} is not a finite number", latitude);
    if (!std::isfinite(longitude)) return fmt::format("the longitude {} is not a finite number", longitude);
    if (std::abs(latitude) > 90) return fmt::format("the latitude {} is outside -90..90", latitude);
    if (std::abs(longitude) > 180) return fmt::format("the longitude {} is outside -180..180", longitude);
    return {};
}

std::string LatLon::ToText() const {
    // to_chars gives the shortest round-trip form and, like from_chars, ignores the locale.
    char buffer[64];
    auto latEnd = std::to_chars(buffer, buffer + sizeof buffer, latitude).ptr;
    std::string text(buffer, latEnd);
    text += ", ";
    // The buffer can be reused because the latitude has already been copied into the string. A
    // double's shortest form takes at most 24 characters, well within 64.
    auto lonEnd = std::to_chars(buffer, buffer + sizeof buffer, longitude).ptr;
    text.append(buffer, lonEnd);
    return text;
}

}  // namespace eng
