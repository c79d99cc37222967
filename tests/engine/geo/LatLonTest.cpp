/*
 * Checks the text form of a latitude and longitude pair in both directions, and the range rules
 * for its members. Parse gives either a value or an error text that says why it refused, and the
 * tests look at both. Latitude comes first and must lie in -90..90, longitude in -180..180, with
 * the limits themselves included.
 */
#include "engine/geo/LatLon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using eng::LatLon;

TEST(LatLonTest, ParsesPairsWithSpacesSignsAndExponents) {
    const struct {
        std::string text;
        double latitude, longitude;
    } cases[] = {
        {"50.0875,14.4213", 50.0875, 14.4213},
        {"  50.0875 ,\t14.4213\r\n", 50.0875, 14.4213},
        {"-33.8688, 151.2093", -33.8688, 151.2093},
        {"+1.5, -0.25", 1.5, -0.25},
        {"5e1, 1.4e1", 50, 14},
        {"90, 180", 90, 180},
        {"-90, -180", -90, -180},
        {"0, 0", 0, 0},
        {std::string(55, ' ') + "50.1,14.2", 50.1, 14.2},  // 64 characters: the longest text read
    };
    for (const auto& c : cases) {
        auto parsed = LatLon::Parse(c.text);
        // Stops the test on a failed parse, since the lines below dereference the value.
        ASSERT_TRUE(parsed.value) << c.text << ": " << parsed.error;
        EXPECT_TRUE(parsed.error.empty()) << c.text;
        // Exact equality is intended: parsing must give the same double as the compiler does for
        // the literal.
        EXPECT_EQ(parsed.value->latitude, c.latitude) << c.text;
        EXPECT_EQ(parsed.value->longitude, c.longitude) << c.text;
    }
}

TEST(LatLonTest, RefusesBadTextWithAReason) {
    const struct {
        std::string text;
        // Matched as a substring, so the rest of the message may change. The 65-digit text also
        // has no comma, yet it must be reported as too long, which fixes the order of those two
        // checks.
        std::string reason;  // part of the error
    } cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"50.0875 14.4213", "no comma"},
        {"50,0875, 14,4213", "more than one comma"},  // a comma-decimal locale's text
        {", 14.4", "latitude is missing"},
        {"50.1, ", "longitude is missing"},
        {"abc, 14", "latitude \"abc\" is not a number"},
        {"50.1, 14.4x", "longitude \"14.4x\" is not a number"},
        {"50 .1, 14", "not a number"},
        {"++5, 14", "not a number"},
        {"+-5, 14", "not a number"},
        {"0x10, 14", "not a number"},
        {"nan, 14", "not a finite number"},
        {"50, inf", "not a finite number"},
        {"1e999, 14", "out of range"},
        {"90.0001, 14", "latitude 90.0001 is outside -90..90"},
        {"-91, 14", "outside -90..90"},
        {"50, 180.5", "longitude 180.5 is outside -180..180"},
        {std::string(65, '1'), "longer than 64"},
        {"50.1, 14.4\n\x1b[2J", "not a number"},
    };
    for (const auto& c : cases) {
        auto parsed = LatLon::Parse(c.text);
        EXPECT_FALSE(parsed.value) << c.text;
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << c.text << " -> " << parsed.error;
    }
    // Control characters of the text never reach the error (and so the log) raw.
    EXPECT_EQ(LatLon::Parse("abc\x1b[2J, 1").error.find('\x1b'), std::string::npos);
}

TEST(LatLonTest, TextFormReadsBackToTheSameDoubles) {
    // Numbers are written without padding zeros, so 180 has no decimal point.
    EXPECT_EQ((LatLon{50.0875, 14.4213}.ToText()), "50.0875, 14.4213");
    EXPECT_EQ((LatLon{-0.1, 180}.ToText()), "-0.1, 180");
    // These need many digits or are very small: a form cut to six decimals would turn 1e-7 into 0
    // and fail the exact comparison below.
    const LatLon positions[] = {{50.08753219876543, 14.421312345678901}, {-33.86881, 151.20929}, {1e-7, -1e-9},
                                {89.99999999999999, -179.99999999999997}};
    for (const auto& p : positions) {
        auto back = LatLon::Parse(p.ToText());
        ASSERT_TRUE(back.value) << p.ToText();
        EXPECT_EQ(*back.value, p) << p.ToText();
    }
}

TEST(LatLonTest, ProblemNamesWhatIsWrong) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ((LatLon{50, 14}.Problem()), "");
    // A value that is not finite is reported by the coordinate's name, while one out of range must
    // also quote the limits it broke.
    EXPECT_NE((LatLon{nan, 14}.Problem()).find("latitude"), std::string::npos);
    EXPECT_NE((LatLon{50, -inf}.Problem()).find("longitude"), std::string::npos);
    EXPECT_NE((LatLon{-90.5, 0}.Problem()).find("-90..90"), std::string::npos);
    EXPECT_NE((LatLon{0, 200}.Problem()).find("-180..180"), std::string::npos);
    EXPECT_FALSE((LatLon{0, 200}.IsValid()));
}

}  // namespace
