/*
 * Builds a place's website and navigation links from its database text and hands them to the
 * system's link opener. Website and Navigation return nothing when the text does not qualify, and
 * the two Open methods turn that into a log line and false; otherwise they return the opener's own
 * answer.
 */
#include "app/map/POILinks.h"

#include <fmt/format.h>

#include "app/content/WebLinks.h"
#include "app/map/PlaceOfInterest.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/geo/LatLon.h"
#include "engine/native/NativeServices.h"

namespace {

// Fixed decimals (never an exponent, which map apps do not read), trailing zeros dropped:
// 1e-6 degrees is about 0.1 m.
std::string POILinksCoordinate(double degrees) {
    std::string text = fmt::format("{:.6f}", degrees);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The loop above stops at the point, so 10.000000 becomes "10." and then "10", never "1".
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value such as -0.0000001 prints as "-0.000000" and is cut down to "-0".
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

std::optional<std::string> POILinks::Website(const PlaceOfInterest& poi) {
    if (poi.WebLink.empty()) return std::nullopt;
    return WebLinks::ToWebLink(poi.WebLink);
}

std::optional<std::string> POILinks::Navigation(const PlaceOfInterest& poi) {
    const auto position = eng::LatLon::Parse(poi.Location).value;
    // Text that parses can still give numbers that are no valid position, so both checks are
    // needed.
    if (!position || !position->IsValid()) return std::nullopt;
    const std::string l = POILinksCoordinate(position->latitude) + "," + POILinksCoordinate(position->longitude);
    return "geo:" + l + "?q=" + l + "(Destination)";
}

bool POILinks::OpenWebsite(const PlaceOfInterest& poi) {
    auto link = Website(poi);
    if (!link) {
        eng::Log::Warning("[MAP] Place {} has no website link to open (\"{}\")", eng::LogSafe(poi.ID),
                          eng::LogSafe(poi.WebLink));
        return false;
    }
    return eng::NativeServices::Get().Urls().Open(*link);
}

bool POILinks::OpenNavigation(const PlaceOfInterest& poi) {
    auto link = Navigation(poi);
    if (!link) {
        eng::Log::Warning("[MAP] Place {} has no position to navigate to (\"{}\")", eng::LogSafe(poi.ID),
                          eng::LogSafe(poi.Location));
        return false;
    }
    return eng::NativeServices::Get().Urls().Open(*link);
}
