#include "engine/core/AsciiText.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiTextTest, CasingTouchesOnlyAsciiLetters) {
    // UTF-8 bytes of "Č" and "ř" stay as they are; so do digits and punctuation.
    EXPECT_EQ(eng::AsciiLower("Content-TYPE: Čř 9_Z"), "content-type: Čř 9_z");
    EXPECT_EQ(eng::AsciiUpper("image/png; č"), "IMAGE/PNG; č");
    EXPECT_TRUE(eng::EqualsIgnoringAsciiCase("Content-Type", "content-type"));
    EXPECT_FALSE(eng::EqualsIgnoringAsciiCase("Content-Type", "content-typ"));
    EXPECT_FALSE(eng::EqualsIgnoringAsciiCase("Č", "č"));  // not ASCII: compared as bytes
}

TEST(AsciiTextTest, TrimmingTable) {
    struct Case {
        std::string_view text, both, end;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t\r\n\f\v", "", ""},
        {"key", "key", "key"},
        {"  a b  ", "a b", "  a b"},
        {"\tvalue\r\n", "value", "\tvalue"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eng::TrimAscii(c.text), c.both) << "[" << c.text << "]";
        EXPECT_EQ(eng::TrimAsciiEnd(c.text), c.end) << "[" << c.text << "]";
    }
}

}  // namespace
