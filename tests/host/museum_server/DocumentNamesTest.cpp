// The names a query may use (collections and fields), case by case: each refused name breaks one
// rule, and the lengths sit on both sides of the limit.

#include "host/museum-server/DocumentQuery.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DocumentNamesTest, CollectionAndFieldNamesBreakingOneRuleAreRefused) {
    struct Case {
        std::string name;
        bool collection;
        bool field;
    };
    const Case cases[] = {
        {"poi_content", true, true},
        {"Museum2", true, true},
        {"_id", false, true},             // a field may start with "_", a collection may not
        {"image-id", false, true},        // "-" only in fields
        {"2poi", false, false},           // a digit first
        {std::string(64, 'a'), true, true},
        {std::string(65, 'a'), false, false},
        {"a" + std::string(63, '_'), true, true},
        {"", false, false},
        {"poi.content", false, false},    // one dotted path
        {"poi content", false, false},
        {"poi$", false, false},
        {"$where", false, false},
        {"poi'", false, false},
        {"poi\"", false, false},
        {"poi/x", false, false},
        {"poi\\x", false, false},
        {std::string("poi\0x", 5), false, false},
        {"pói", false, false},            // a letter outside ASCII
        {"poi{", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(museum::DocumentQuery::IsCollectionName(c.name), c.collection) << "collection \"" << c.name << "\"";
        EXPECT_EQ(museum::DocumentQuery::IsFieldName(c.name), c.field) << "field \"" << c.name << "\"";
    }
}

}  // namespace
