/*
 * Turns database records into places and reads their text positions. FromRecords walks a list and
 * hands its records to FromRecord, which parses the AR pair through PlaceTrim and PlaceReadNumber
 * and copies the other columns, absent ones as empty text. A bad AR pair costs only its own
 * record; the geographic text is copied unchecked and parsed anew on each call of VectorLocation.
 */
#include "app/map/PlaceOfInterest.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/core/Log.h"

namespace {

// The database writes ARLocation as "x,y" in pixels of the printed map; a text this long is no
// such pair.
constexpr std::size_t kPlaceArLocationMaxText = 64;

std::string_view PlaceTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Succeeds only when the whole trimmed text is one finite number: "12.5 " gives 12.5, while "12px"
// stops at the 'p', short of the end, and fails. from_chars takes no leading '+', so one is
// stripped first; "inf" does parse and is turned down by isfinite.
bool PlaceReadNumber(std::string_view text, float& out) {
    text = PlaceTrim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

}  // namespace

std::optional<eng::LatLon> PlaceOfInterest::VectorLocation() const {
    if (Location.empty()) return std::nullopt;
    return eng::LatLon::Parse(Location).value;
}

std::optional<PlaceOfInterest> PlaceOfInterest::FromRecord(const DB_POI& record, std::string* error) {
    PlaceOfInterest poi;
    const std::string arText = record.ARLocation.value_or("");
    // Blank text is no error: the place is still built and keeps its default ARLocation.
    if (!PlaceTrim(arText).empty()) {
        auto fail = [&](const char* why) -> std::optional<PlaceOfInterest> {
            if (error) *error = why;
            return std::nullopt;
        };
        if (arText.size() > kPlaceArLocationMaxText) return fail("its AR position is longer than a position can be");
        std::string_view text = arText;
        // Splits at the first comma, so "10,20,30" leaves "20,30" as the second part, which fails
        // at its own comma.
        auto comma = text.find(',');
        if (comma == std::string_view::npos) return fail("its AR position is not two comma-separated numbers");
        float x = 0, y = 0;
        if (!PlaceReadNumber(text.substr(0, comma), x) || !PlaceReadNumber(text.substr(comma + 1), y))
            return fail("its AR position is not two comma-separated numbers");
        poi.ARLocation = {x, y};
    }
    poi.Location = record.Location.value_or("");
    poi.Name = eng::LocalizedString(kTextTable, record.Name.value_or(""));
    poi.Description = eng::LocalizedString(kTextTable, record.Description.value_or(""));
    poi.CategoryID = record.CategoryID.value_or("");
    poi.WebLink = record.WebLink.value_or("");
    poi.ID = record.ID.value_or("");
    poi.ImageID = record.ImageID.value_or("");
    poi.Active = true;
    return poi;
}

std::vector<PlaceOfInterest> PlaceOfInterest::FromRecords(const std::vector<DB_POI>& records, std::string_view who,
                                                          bool onlyOnArMap) {
    std::vector<PlaceOfInterest> places;
    places.reserve(records.size());
    for (const auto& record : records) {
        if (onlyOnArMap && record.ARLocation.value_or("").empty()) continue;
        std::string error;
        auto poi = FromRecord(record, &error);
        if (!poi) {
            eng::Log::Warning("{}: the place \"{}\" is left out: {}", who, record.ID.value_or(""), error);
            continue;
        }
        places.push_back(std::move(*poi));
    }
    return places;
}
