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

TEST(AsciiTextTest, LogSafeEscapesWhatCouldHideOrForgeALogLineAndCutsOnACharacterBoundary) {
    const struct {
        std::string text;
        std::string logged;
    } cases[] = {
        {"A12", "A12"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2Jboom", "\\x1b[2Jboom"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                       // UTF-8 stays
        {"bad\xff\xc3", "bad\\xff\\xc3"},                    // stray bytes are escaped
        {"rtl\xe2\x80\xae" "evil", "rtl\\u202eevil"},           // a bidirectional override
        {"c1\xc2\x9b", "c1\\u009b"},                         // a C1 control
        {std::string(130, 'Z'), std::string(120, 'Z') + "... (130 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::LogSafe(c.text, 120), c.logged) << c.text;
    // A character is never split by the cut.
    const std::string euros = std::string(119, 'a') + "\xe2\x82\xac";
    EXPECT_EQ(eng::LogSafe(euros, 120), std::string(119, 'a') + "... (122 bytes)");
}

}  // namespace
