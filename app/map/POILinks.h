#pragma once
// The two links a place offers: its website and a navigation link for the device's map app.
// Both come from database text, so both are checked before they leave the app:
//
// - the website is the place's WebLink when it reads as an http(s) link (WebLinks' rule);
// - navigation is "geo:L?q=L(Destination)" with L = "lat,lon" written from the numbers that
//   Location parses to, never from the text itself, so nothing else of the text reaches the link.
//
// A place whose text does not qualify has no such link (and the screens show no such button).

#include <optional>
#include <string>

struct PlaceOfInterest;

class POILinks {
public:
    static std::optional<std::string> Website(const PlaceOfInterest& poi);
    static std::optional<std::string> Navigation(const PlaceOfInterest& poi);

    // Hand the link to the system's link opener; false, with a log line, when the place has none.
    static bool OpenWebsite(const PlaceOfInterest& poi);
    static bool OpenNavigation(const PlaceOfInterest& poi);
};
