/*
 * Checks date, number and placeholder formatting against tables of input and expected output. The
 * date cases share one fixed instant built by a helper, so results don't depend on the machine's
 * clock or time zone. The placeholder cases resolve names through a lookup callback and compare
 * the text as well as the counts of used variables and errors.
 */
#include "engine/l10n/SmartFormatter.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using eng::SmartFormatter;

// Takes wall-clock fields and subtracts the offset to get UTC: 14:05:09 at +3600 is stored as
// 13:05:09 UTC.
eng::LocalTime At(int year, int month, int day, int hour, int minute, int second, int micro, int offsetSeconds) {
    auto days = eng::DaysFromCivil(year, month, day);
    auto localSeconds = days * 86400LL + hour * 3600LL + minute * 60LL + second;
    eng::LocalTime t;
    t.utc = std::chrono::system_clock::time_point(std::chrono::seconds(localSeconds - offsetSeconds)) +
            std::chrono::microseconds(micro);
    t.utcOffset = std::chrono::seconds(offsetSeconds);
    return t;
}

TEST(SmartFormatter, DateFormats) {
    auto t = At(2024, 3, 7, 14, 5, 9, 123456, 3600);
    struct Case {
        const char* format;
        const char* expected;
    };
    // "o" prints seven fraction digits, so 123456 microseconds gains a trailing zero, while "fff"
    // keeps the leading three.
    std::vector<Case> cases = {
        {"HH:mm", "14:05"},
        {"H:m:s", "14:5:9"},
        {"hh:mm tt", "02:05 PM"},
        {"dd.MM.yyyy", "07.03.2024"},
        {"d.M.yy", "7.3.24"},
        {"t", "14:05"},
        {"T", "14:05:09"},
        {"", "2024-03-07 14:05:09"},
        {"o", "2024-03-07T14:05:09.1234560+01:00"},
        {"HH'h'mm", "14h05"},
        {"HH\\:mm", "14:05"},
        {"fff", "123"},
    };
    for (auto& c : cases) EXPECT_EQ(SmartFormatter::FormatDateTime(t, c.format), c.expected) << c.format;
    // Hour 0 must print as 12 on the 12-hour clock, and -5400 seconds as -01:30.
    EXPECT_EQ(SmartFormatter::FormatDateTime(At(2024, 1, 1, 0, 30, 0, 0, -5400), "hh tt zzz"), "12 AM -01:30");
}

TEST(SmartFormatter, PlaceholdersAndUsedVariables) {
    auto qrs = std::make_shared<eng::IntVariable>(7);
    auto name = std::make_shared<eng::StringVariable>("Old Town");
    std::map<std::string, std::shared_ptr<eng::IVariable>> globals{{"QRs", qrs}, {"Place", name}};
    // A null result marks a name as unresolved.
    auto lookup = [&](std::string_view group, std::string_view variable) -> std::shared_ptr<eng::IVariable> {
        if (group != "global") return nullptr;
        auto it = globals.find(std::string(variable));
        return it == globals.end() ? nullptr : it->second;
    };
    struct Case {
        const char* text;
        const char* expected;
        size_t used;
        size_t errors;
    };
    // Used variables are counted once: QRs appears twice beside Place, yet the count is 2.
    // Unresolved placeholders stay in the text verbatim.
    std::vector<Case> cases = {
        {"Codes: {global.QRs}", "Codes: 7", 1, 0},
        {"{global.QRs:000} at {global.Place} ({global.QRs})", "007 at Old Town (7)", 2, 0},
        {"{global.QRs:D3}", "007", 1, 0},
        {"{{global.QRs}}", "{global.QRs}", 0, 0},
        {"{global.Missing} and {0}", "{global.Missing} and {0}", 0, 2},
        {"open {global.QRs", "open {global.QRs", 0, 1},
        {"plain", "plain", 0, 0},
    };
    for (auto& c : cases) {
        auto result = SmartFormatter::Format(c.text, lookup);
        EXPECT_EQ(result.text, c.expected) << c.text;
        EXPECT_EQ(result.used.size(), c.used) << c.text;
        EXPECT_EQ(result.errors.size(), c.errors) << c.text;
    }
    EXPECT_EQ(SmartFormatter::FormatValue(2.5, "F2"), "2.50");
    EXPECT_EQ(SmartFormatter::FormatValue(std::int64_t{-4}, "00"), "-04");
}

}  // namespace
