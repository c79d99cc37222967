#pragma once
// A place of interest as the map, the lists and the AR overview show it, built from a database
// record. Name and Description are references into "CloudLocalization"; Location stays the text
// the database holds and is read whenever the position is needed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/DB_POI.h"
#include "engine/geo/LatLon.h"
#include "engine/l10n/LocalizedString.h"
#include "engine/math/Vector2.h"

struct PlaceOfInterest {
    static constexpr const char* kTextTable = "CloudLocalization";

    std::string Location;      // "latitude,longitude" as stored; may be empty or unreadable
    eng::Vector2 ARLocation;   // pixels on the printed map's 765 x 574 picture; (0, 0) for none
    eng::LocalizedString Name;
    eng::LocalizedString Description;
    std::string CategoryID;
    std::string WebLink;
    std::string ID;
    std::string ImageID;
    // Kilometres from the device, filled by the list screens; NaN while the device has no fix.
    double Distance = 0;
    bool Active = true;  // only active places are offered to the search

    // The position of Location; none (never (0, 0)) when it is empty or cannot be read.
    std::optional<eng::LatLon> VectorLocation() const;

    // The place of `record`; none, with the reason in `error`, when its ARLocation text is not
    // empty and not two comma-separated numbers.
    static std::optional<PlaceOfInterest> FromRecord(const DB_POI& record, std::string* error = nullptr);
    // The places of `records` in their order (with `onlyOnArMap`, of those with an ARLocation
    // text); a record that cannot be converted is left out with a warning from `who`.
    static std::vector<PlaceOfInterest> FromRecords(const std::vector<DB_POI>& records, std::string_view who,
                                                    bool onlyOnArMap = false);
};
