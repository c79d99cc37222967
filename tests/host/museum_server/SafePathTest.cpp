// The path check on its own: which request paths may become a file below a served folder. Every
// case that must be refused breaks exactly one rule, so a check that lets one rule slip fails here.

#include "host/museum-server/SafePath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SafePathTest, OnlyPlainComponentsBelowTheRootBecomePaths) {
    const std::filesystem::path root = "/srv/museum/local";
    struct Case {
        std::string relative;
        std::optional<std::string> expected;  // none: refused
    };
    const std::string longest(255, 'a');
    const std::optional<std::string> refused;
    const Case cases[] = {
        {"Android/catalog_muzeum.json", "/srv/museum/local/Android/catalog_muzeum.json"},
        {"Android/N CZ.bundle", "/srv/museum/local/Android/N CZ.bundle"},
        {"a-b_c.d", "/srv/museum/local/a-b_c.d"},
        {longest, "/srv/museum/local/" + longest},
        {"..", refused},
        {".", refused},
        {"Android/..", refused},
        {"Android/../secret.txt", refused},
        {"Android/.hidden", refused},
        {"%2e%2e/secret.txt", refused},       // not decoded here: "%" is no path character
        {"%252e%252e/secret.txt", refused},   // decoded once, still "%"
        {"\xc0\xae\xc0\xae/secret.txt", refused},  // an overlong "..", bytes above 0x7f
        {"..\\secret.txt", refused},
        {"Android\\..\\secret.txt", refused},
        {"Android//catalog.json", refused},   // an empty part
        {"/Android/catalog.json", refused},   // a leading "/" is an empty part
        {"Android/", refused},
        {"", refused},
        {std::string("Android/cat\0alog.json", 21), refused},
        {"Android/cat:alog.json", refused},
        {"Android/cat~alog.json", refused},
        {std::string(256, 'a'), refused},
    };
    for (const auto& c : cases) {
        auto got = museum::SafePath::Resolve(root, c.relative);
        if (c.expected) {
            ASSERT_TRUE(got) << c.relative;
            EXPECT_EQ(got->string(), *c.expected);
            // Lexically below the root: no part of it climbs.
            EXPECT_EQ(got->lexically_normal().string().rfind(root.string() + "/", 0), 0u) << c.relative;
        } else {
            EXPECT_FALSE(got) << "accepted: " << c.relative;
        }
    }
}

TEST(SafePathTest, AtMostSixteenComponents) {
    std::string sixteen = "a";
    for (int i = 1; i < 16; ++i) sixteen += "/a";
    EXPECT_TRUE(museum::SafePath::Resolve("/r", sixteen));
    EXPECT_FALSE(museum::SafePath::Resolve("/r", sixteen + "/a"));
}

}  // namespace
