// The list orders and the distance text: stable distance order with unknown distances last in
// their old order, Czech and English name order by collation ("Ch" after "H", "Č" after "C"),
// and the pinned rounding of halves.

#include "app/map/POIListOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/l10n/TextCollator.h"

namespace {

std::vector<PlaceOfInterest> POIListOrderPlaces(const std::vector<std::pair<std::string, double>>& places) {
    std::vector<PlaceOfInterest> out;
    for (const auto& [id, distance] : places) {
        PlaceOfInterest poi;
        poi.ID = id;
        poi.Distance = distance;
        out.push_back(poi);
    }
    return out;
}

std::vector<std::string> POIListOrderIds(const std::vector<PlaceOfInterest>& pois) {
    std::vector<std::string> ids;
    for (const auto& poi : pois) ids.push_back(poi.ID);
    return ids;
}

TEST(POIListOrderTest, ByDistanceIsStableAndPutsUnknownDistancesLastInTheirOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto pois = POIListOrderPlaces(
        {{"n1", nan}, {"far", 3.5}, {"a", 1.0}, {"n2", nan}, {"b", 1.0}, {"near", 0.2}, {"n3", nan}, {"c", 1.0}});
    POIListOrder::ByDistance(pois);
    EXPECT_EQ(POIListOrderIds(pois),
              (std::vector<std::string>{"near", "a", "b", "c", "far", "n1", "n2", "n3"}));

    auto none = POIListOrderPlaces({{"x", nan}, {"y", nan}});
    POIListOrder::ByDistance(none);
    EXPECT_EQ(POIListOrderIds(none), (std::vector<std::string>{"x", "y"})) << "before the first fix";
    std::vector<PlaceOfInterest> empty;
    POIListOrder::ByDistance(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(POIListOrderTest, ByNameFollowsTheLanguagesCollationAndKeepsEqualNamesInOrder) {
    struct Case {
        const char* locale;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Czech: "ch" is a letter after "h"; "č" follows "c" as a letter of its own.
        {"cs", {"Chrám", "Hrad", "Čertovka", "Cukrárna", "Dům"}, {"Cukrárna", "Čertovka", "Dům", "Hrad", "Chrám"}},
        // English: "ch" is c + h; the caron is an accent only.
        {"en", {"Chrám", "Hrad", "Čertovka", "Cukrárna", "Dům"}, {"Čertovka", "Chrám", "Cukrárna", "Dům", "Hrad"}},
        // Not byte order: lower and upper case sort together.
        {"cs", {"zámek", "Alej", "brána"}, {"Alej", "brána", "zámek"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        std::vector<PlaceOfInterest> pois;
        for (const auto& name : c.names) {
            PlaceOfInterest poi;
            poi.ID = name;
            pois.push_back(poi);
        }
        eng::TextCollator collator(c.locale);
        POIListOrder::ByName(pois, c.names, collator);
        EXPECT_EQ(POIListOrderIds(pois), c.expected);
    }

    // Two places with one name keep their order; a place without a name sorts first.
    auto pois = POIListOrderPlaces({{"second-kostel", 0}, {"unnamed", 0}, {"first-kostel", 0}});
    std::vector<std::string> names = {"Kostel", "", "Kostel"};
    eng::TextCollator czech("cs");
    POIListOrder::ByName(pois, names, czech);
    EXPECT_EQ(POIListOrderIds(pois), (std::vector<std::string>{"unnamed", "second-kostel", "first-kostel"}));
}

TEST(POIListOrderTest, DistanceTextRoundsHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {1.25, "1.3 km"},  // printf("%.1f") gives "1.2"
        {0.05, "0.1 km"},   {0.04, "0.0 km"},   {2.449, "2.4 km"},          {0, "0.0 km"},
        {12345.67, "12345.7 km"}, {std::numeric_limits<double>::quiet_NaN(), "-- km"},
        {std::numeric_limits<double>::infinity(), "-- km"},
    };
    for (const auto& [km, text] : cases) EXPECT_EQ(POIListOrder::DistanceText(km), text) << km;
}

}  // namespace
