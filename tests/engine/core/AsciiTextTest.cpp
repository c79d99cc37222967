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

TEST(AsciiTextTest, LogSafeEscapesControlBytesAndCutsLongTextsOnACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string safe;
    };
    const Case cases[] = {
        {"A12", 200, "A12"},
        {"a\nb\r\x1b[31m\x7f", 200, "a\\x0Ab\\x0D\\x1B[31m\\x7F"},
        {"\xC5\xBEi\xC5\xBEkov", 200, "\xC5\xBEi\xC5\xBEkov"},  // UTF-8 stays
        {"abcdef", 3, "abc... (6 bytes)"},
        {"a\xC5\xBE", 2, "a... (3 bytes)"},  // never half a character
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::LogSafe(c.text, c.max), c.safe) << c.text;
}

}  // namespace
