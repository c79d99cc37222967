/*
 * Checks lower-casing, truncation and locale-aware ordering on UTF-8 text. The ordering tests go
 * through both ways of comparing, direct comparison and sort keys, which have to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/l10n/TextCollator.h"
#include "engine/l10n/UnicodeText.h"

namespace {

TEST(UnicodeTextTest, LowerCasesAsUnicodeDoes) {
    struct Case {
        const char* text;
        const char* locale;
        const char* lower;
    } cases[] = {
        {"ŽIŽKOV", "cs", "žižkov"},
        {"Staroměstské NÁMĚSTÍ", "cs", "staroměstské náměstí"},
        {"ΟΔΥΣΣΕΥΣ", "", "οδυσσευς"},  // final sigma
        {"ISTANBUL", "tr", "ıstanbul"},
        {"ISTANBUL", "en", "istanbul"},
        {"", "cs", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(eng::UnicodeText::ToLower(c.text, c.locale), c.lower) << c.text;
}

TEST(UnicodeTextTest, BadBytesAndHugeInputAreBounded) {
    // The literals are split because B and b are hex digits and would be read as part of the
    // escape. The bad byte becomes U+FFFD, three bytes in UTF-8.
    EXPECT_EQ(eng::UnicodeText::ToLower("A\xff" "B"), "a\xEF\xBF\xBD" "b");
    const std::string huge(200000, 'X');
    EXPECT_EQ(eng::UnicodeText::ToLower(huge).size(), eng::UnicodeText::MaxBytes);
    // The limit counts characters, not bytes: two ž take four bytes.
    EXPECT_EQ(eng::UnicodeText::Truncate("žžž", 2), "žž");
    EXPECT_EQ(eng::UnicodeText::Truncate("ab", 5), "ab");
}

TEST(TextCollatorTest, CzechOrdersChAfterHAndCaronAfterPlainLetter) {
    eng::TextCollator czech("cs");
    std::vector<std::string> names = {"Chrám", "Hrad", "Čertovka", "Cukrárna", "Zoo", "Žižkov", "Most"};
    std::sort(names.begin(), names.end(),
              [&](const std::string& a, const std::string& b) { return czech.SortKey(a) < czech.SortKey(b); });
    EXPECT_EQ(names, (std::vector<std::string>{"Cukrárna", "Čertovka", "Hrad", "Chrám", "Most", "Zoo", "Žižkov"}));
    EXPECT_LT(czech.Compare("Hrad", "Chrám"), 0);
    EXPECT_EQ(czech.Compare("most", "most"), 0);
}

TEST(TextCollatorTest, EnglishKeepsChWithCAndIgnoresAccentsFirst) {
    eng::TextCollator english("en");
    EXPECT_LT(english.Compare("Chrám", "Hrad"), 0);
    // An accent only breaks ties: cote precedes côte, but the extra letter in coter outweighs it.
    EXPECT_LT(english.SortKey("cote"), english.SortKey("côte"));
    EXPECT_LT(english.SortKey("côte"), english.SortKey("coter"));
}

}  // namespace
