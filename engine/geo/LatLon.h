#pragma once
// A geographic position in degrees (WGS 84), latitude first, and its text form "lat, lon": the
// form the content database stores and a visit script writes. The text is read without the
// process locale (std::from_chars), so "50.08, 14.42" means the same everywhere.
//
//   auto parsed = eng::LatLon::Parse(" 50.0875, 14.4213 ");
//   if (!parsed.value) eng::Log::Warning("[GEO] Bad position: {}", parsed.error);

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

struct LatLonParseResult;

struct LatLon {
    double latitude = 0;
    double longitude = 0;

    // Longer texts are refused before they are read: a position needs about 25 characters.
    static constexpr std::size_t MaxTextLength = 64;

    // "lat, lon": white space around the whole and each number is ignored, exactly one comma,
    // decimal numbers with an optional sign and exponent, |lat| <= 90, |lon| <= 180.
    static LatLonParseResult Parse(std::string_view text);

    // Why this position cannot be used (a NaN, an infinity, a value out of range), or "".
    std::string Problem() const;
    bool IsValid() const { return Problem().empty(); }

    // "lat, lon" in the shortest form that parses back to the same doubles.
    std::string ToText() const;

    bool operator==(const LatLon&) const = default;
};

struct LatLonParseResult {
    std::optional<LatLon> value;  // empty exactly when `error` says why
    std::string error;
};

}  // namespace eng
