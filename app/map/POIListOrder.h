#pragma once
// The orders and the distance text of the place lists.
//
// - By distance: ascending, equal distances in their old order; places without a distance (NaN
//   before the device's first fix, or any other non-number) go last, in their old order.
// - By name: the collation order of the list's language (one sort key per name, made once and
//   remembered by the collator), equal names in their old order.
// - A distance shows with one decimal and " km", halves rounded away from zero (1.25 -> "1.3"),
//   as the app's other rounded figures are; no distance shows as "-- km".

#include <string>
#include <vector>

#include "app/map/PlaceOfInterest.h"

namespace eng {
class TextCollator;
}

class POIListOrder {
public:
    static void ByDistance(std::vector<PlaceOfInterest>& pois);
    // `names[i]` is the shown name of `pois[i]`; a missing name sorts as "".
    static void ByName(std::vector<PlaceOfInterest>& pois, const std::vector<std::string>& names,
                       const eng::TextCollator& collator);
    static std::string DistanceText(double kilometres);

private:
    // Reorders `pois` so that the new i-th place is the old `order[i]`-th.
    static void Permute(std::vector<PlaceOfInterest>& pois, const std::vector<std::size_t>& order);
};
