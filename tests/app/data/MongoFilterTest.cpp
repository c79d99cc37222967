// What the app puts into a database filter: language codes and names, case by case. Each refused
// text breaks one rule, and the lengths sit on both sides of the limits (16 for a code, 64 for a
// name).

#include "app/data/MongoFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MongoFilterTest, CodesAndNamesBreakingOneRuleAreRefused) {
    struct Case {
        std::string text;
        bool code;
        bool name;
    };
    const Case cases[] = {
        {"cs", true, true},
        {"en-GB", true, true},
        {std::string(16, 'a'), true, true},
        {std::string(17, 'a'), false, true},
        {std::string(64, 'a'), false, true},
        {std::string(65, 'a'), false, false},
        {"poi_content", false, true},   // "_" only in names
        {"cs2", false, true},           // digits only in names
        {"", false, false},
        {"c's", false, false},
        {"c\"s", false, false},
        {"c s", false, false},
        {"c.s", false, false},
        {"$ne", false, false},
        {"c}s", false, false},
        {"c:s", false, false},
        {"c/s", false, false},
        {"c\\s", false, false},
        {std::string("c\0s", 3), false, false},
        {"čs", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MongoFilter::IsSafeCode(c.text), c.code) << "code \"" << c.text << "\"";
        EXPECT_EQ(MongoFilter::IsSafeName(c.text), c.name) << "name \"" << c.text << "\"";
    }
    EXPECT_EQ(MongoFilter::Equals("id", "town_hall"), "{'id':'town_hall'}");
    EXPECT_FALSE(MongoFilter::Equals("id", "x'}"));
    EXPECT_FALSE(MongoFilter::Equals("i'd", "x"));
}

}  // namespace
