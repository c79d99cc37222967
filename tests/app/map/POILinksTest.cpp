// The links a place offers: only http(s) websites, and navigation links written from the parsed
// position, so that a database text cannot smuggle anything into them; the link opener takes the
// geo links it is given and refuses malformed ones.

#include "app/map/POILinks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/map/PlaceOfInterest.h"
#include "engine/native/NativeServices.h"
#include "engine/native/UrlOpener.h"
#include "tests/support/EngineFixture.h"

namespace {

TEST(POILinksTest, TheWebsiteIsOfferedOnlyForHttpLinks) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://museum.example/radnice", "https://museum.example/radnice"},
        {"HTTP://museum.example", "HTTP://museum.example"},
        {"museum.example/radnice", "https://museum.example/radnice"},
        {"", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"intent://scan#Intent;end", std::nullopt},
        {"https://museum.example/a b", std::nullopt},
        {"https://museum.example/\n", std::nullopt},
    };
    for (const auto& [link, expected] : cases) {
        PlaceOfInterest poi;
        poi.WebLink = link;
        EXPECT_EQ(POILinks::Website(poi), expected) << link;
    }
}

// The text is parsed into two numbers and the link is written from those, so spaces and line
// breaks around a number vanish and 1e-5 comes out as 0.00001. Anything left over after the second
// number, a missing number, nan or a latitude beyond 90 gives no link.
TEST(POILinksTest, TheNavigationLinkIsWrittenFromTheParsedPositionOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"49.6191,15.5583", "geo:49.6191,15.5583?q=49.6191,15.5583(Destination)"},
        {" 49.6191 , 15.5583 ", "geo:49.6191,15.5583?q=49.6191,15.5583(Destination)"},
        {"-33.5,-70", "geo:-33.5,-70?q=-33.5,-70(Destination)"},
        {"1e-5,0", "geo:0.00001,0?q=0.00001,0(Destination)"},  // never an exponent
        {"49.6191,15.5583?q=evil", std::nullopt},
        {"49.6191,15.5583(x)&intent=1", std::nullopt},
        {"49.6191,15.5583;x", std::nullopt},
        {"49.6191\n,15.5583", "geo:49.6191,15.5583?q=49.6191,15.5583(Destination)"},  // rewritten, harmless
        {"", std::nullopt},
        {"91,15", std::nullopt},
        {"nan,15", std::nullopt},
        {"49.6191", std::nullopt},
    };
    for (const auto& [location, expected] : cases) {
        PlaceOfInterest poi;
        poi.Location = location;
        EXPECT_EQ(POILinks::Navigation(poi), expected) << location;
    }
}

// The opener checks a link by itself, whoever wrote it. Two coordinates in range must follow the
// scheme directly, so a position given only in the query is refused, while a parameter such as
// ;u=10 or a query may come after them.
TEST(POILinksTest, TheLinkOpenerTakesWellFormedGeoLinksOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"geo:49.6191,15.5583?q=49.6191,15.5583(Destination)", true},
        {"GEO:49.6,15.5", true},
        {"geo:49.6,15.5;u=10", true},
        {"geo:", false},
        {"geo:evil", false},
        {"geo:200,15", false},
        {"geo:?q=49,15", false},
        {"geo:49.6,15.5 ?q=x", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(eng::UrlOpener::IsOpenable(url), openable) << url;
}

// Puts a recording opener into the engine, so the tests can read which links were handed over.
class POILinksOpenTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto opener = std::make_unique<eng::LoggingUrlOpener>();
        // Taken before the move, which leaves the unique_ptr empty. NativeServices owns the opener
        // afterwards, so this pointer is good only while the engine keeps that opener.
        urls = opener.get();
        engine->System<eng::NativeServices>().SetUrls(std::move(opener));
    }
    eng::LoggingUrlOpener* urls = nullptr;
};

TEST_F(POILinksOpenTest, OpeningHandsTheCheckedLinkOverAndRefusesWithALogLine) {
    PlaceOfInterest poi;
    poi.ID = "radnice";
    poi.WebLink = "museum.example/radnice";
    poi.Location = "49.6191,15.5583";
    EXPECT_TRUE(POILinks::OpenWebsite(poi));
    EXPECT_TRUE(POILinks::OpenNavigation(poi));
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"https://museum.example/radnice",
                                                        "geo:49.6191,15.5583?q=49.6191,15.5583(Destination)"}));

    // Both texts now fail their checks: file: is not a web scheme, and ?q=x is left over after the
    // longitude.
    poi.WebLink = "file:///etc/passwd";
    poi.Location = "49.6,15.5?q=x";
    EXPECT_FALSE(POILinks::OpenWebsite(poi));
    EXPECT_FALSE(POILinks::OpenNavigation(poi));
    // Still the two links from before: a refused link returns false and never reaches the opener.
    // The log lines name the place by its ID.
    EXPECT_EQ(urls->Opened().size(), 2u);
    EXPECT_TRUE(log->ContainsSubstring("[MAP] Place radnice has no website link to open"));
    EXPECT_TRUE(log->ContainsSubstring("[MAP] Place radnice has no position to navigate to"));
}

}  // namespace
