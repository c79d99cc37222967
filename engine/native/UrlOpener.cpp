/*
 * Decides which links may be opened and keeps a list of those that were. Open passes each link
 * through IsOpenable first; a refused link is logged with a warning, cut to 128 characters, and
 * never joins the list.
 */
#include "engine/native/UrlOpener.h"

#include <algorithm>
#include <cctype>

#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/geo/LatLon.h"

namespace eng {

namespace {

// "geo:lat,lon" with optional ";params" and "?query" after the position.
bool UrlOpenerIsGeoPosition(std::string_view rest) {
    // For "48.1,11.5;u=35" only "48.1,11.5" is parsed; without a separator the whole rest is the
    // position.
    const auto end = rest.find_first_of(";?");
    const std::string_view position = rest.substr(0, end);
    return !position.empty() && LatLon::Parse(position).value.has_value();
}

}  // namespace

bool UrlOpener::IsOpenable(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return false;
    // The unsigned type matters: as negative signed chars, bytes above 0x7f would count as control
    // characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme = AsciiLower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.substr(0, 2) == "//";
    if (scheme == "geo") return UrlOpenerIsGeoPosition(rest);
    return (scheme == "mailto" || scheme == "tel") && !rest.empty();
}

bool LoggingUrlOpener::Open(const std::string& url) {
    if (!IsOpenable(url)) {
        Log::Warning("[Native] Not opening the link \"{}\": only web, mail, phone and map-position links are opened",
                     url.substr(0, 128));
        return false;
    }
    Log::Info("[Native] Opening the link {}", url);
    opened.push_back(url);
    return true;
}

}  // namespace eng
