/*
 * Exercises small helper code by comparing its results with hand-worked values: wrapping and
 * remapping numbers, converting pixels to lengths, counting ready participants, parsing versions
 * and dates, and looking up scene components. Many of the tests walk a table of cases and attach
 * the input to the failure message, so a broken row can be told from its neighbours. Tests that
 * need a screen, a clock or scenes take the engine from EngineFixture, while the pure functions
 * run without one. Messages the code logs are part of what is checked, so changing their wording
 * breaks tests here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/CameraDataBugFixPlsKillMe.h"
#include "app/foundation/DateTimeHelper.h"
#include "app/foundation/MathHelper.h"
#include "app/foundation/MathfUtilities.h"
#include "app/foundation/ObjectExtensions.h"
#include "app/foundation/RaceCondition.h"
#include "app/foundation/UnitConversion.h"
#include "app/foundation/Version.h"
#include "engine/core/Engine.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Platform.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Tools::MathfUtilities;
using Tools::RaceCondition;
using Tools::Version;

// --- numeric helpers ----------------------------------------------------------------------------

TEST(MathfUtilitiesTest, RepeatValueWrapsIntoTheHalfOpenRange) {
    // The lower bound belongs to the range and the upper one does not, which is why 360 in [0,
    // 360) has to come back as 0.
    struct Case {
        float value, min, max, expected;
    };
    // The value moves by whole spans until it fits. With 13 in [10, 12) the span is 2, so 13 - 2 =
    // 11, and 9.5 + 2 = 11.5. The row with -370 needs two spans: -370 + 720 = 350. The last two
    // rows check a range that straddles zero, where 0.75 - 1 = -0.25.
    for (auto c : std::vector<Case>{{370, 0, 360, 10},
                                    {-10, 0, 360, 350},
                                    {360, 0, 360, 0},
                                    {0, 0, 360, 0},
                                    {725, 0, 360, 5},
                                    {-370, 0, 360, 350},
                                    {13, 10, 12, 11},
                                    {9.5f, 10, 12, 11.5f},
                                    {0.25f, -0.5f, 0.5f, 0.25f},
                                    {0.75f, -0.5f, 0.5f, -0.25f}})
        EXPECT_FLOAT_EQ(MathfUtilities::RepeatValue(c.value, c.min, c.max), c.expected)
            << c.value << " in [" << c.min << ", " << c.max << ")";
}

TEST(MathfUtilitiesTest, RemapIsLinearAndUnclamped) {
    struct Case {
        float value, from1, to1, from2, to2, expected;
    };
    // The expected value is from2 + (value - from1) / (to1 - from1) * (to2 - from2). For 3 in 2..4
    // mapped to 1..-1 that is 1 + 0.5 * -2 = 0, so a target range may run downwards. Inputs of 15
    // and -5 lie outside 0..10 and must extrapolate to 150 and -50 instead of stopping at the
    // ends.
    for (auto c : std::vector<Case>{{5, 0, 10, 0, 100, 50},
                                    {15, 0, 10, 0, 100, 150},
                                    {-5, 0, 10, 0, 100, -50},
                                    {0.25f, 0, 1, 10, 20, 12.5f},
                                    {3, 2, 4, 1, -1, 0},
                                    {12, 12, 24, 0, 360, 0}}) {
        // Three entry points offer the same mapping with the same argument order, and they have to
        // agree on each row.
        EXPECT_FLOAT_EQ(MathfUtilities::Remap(c.value, c.from1, c.to1, c.from2, c.to2), c.expected);
        EXPECT_FLOAT_EQ(MathfUtilities::RemapValue(c.value, c.from1, c.to1, c.from2, c.to2), c.expected);
        EXPECT_FLOAT_EQ(Tools::MathHelper::Remap(c.value, c.from1, c.to1, c.from2, c.to2), c.expected);
    }
}

class UnitConversionTest : public test::EngineFixture {};

TEST_F(UnitConversionTest, PixelsToLengthsUseTheScreenDensity) {
    // At 400 dots per inch, 200 pixels are 200 / 400 = 0.5 inch, and 0.5 * 2.54 = 1.27 cm.
    engine->GetPlatform().screenDpi = 400;
    EXPECT_FLOAT_EQ(Tools::UnitConversion::ScreenPixelsToInches(200), 0.5f);
    EXPECT_FLOAT_EQ(Tools::UnitConversion::ScreenPixelsToCM(200), 1.27f);
    EXPECT_FLOAT_EQ(Tools::UnitConversion::InchesToCM(2), 5.08f);
    // The expectation multiplies by the rounded constant instead of stating 1, because the
    // conversion uses CMToInch and not a division by 2.54.
    EXPECT_FLOAT_EQ(Tools::UnitConversion::CMToInches(2.54f), 2.54f * 0.39370078f);
    EXPECT_FLOAT_EQ(Tools::UnitConversion::InchToCM, 2.54f);
    EXPECT_FLOAT_EQ(Tools::UnitConversion::CMToInch, 0.39370078f);
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(UnitConversionTest, UnknownDensityGivesZeroWithAWarning) {
    // A density of 0 stands for an unknown screen. Dividing by it would give infinity, so the
    // result has to be 0 instead.
    engine->GetPlatform().screenDpi = 0;
    EXPECT_EQ(Tools::UnitConversion::ScreenPixelsToInches(100), 0.0f);
    EXPECT_EQ(Tools::UnitConversion::ScreenPixelsToCM(100), 0.0f);
    // Two conversions leave two warnings in total, so the centimetre variant must not report the
    // same problem a second time on top of the inch one.
    EXPECT_EQ(log->Texts(eng::LogLevel::Warning).size(), 2u);
}

// --- readiness counter --------------------------------------------------------------------------

class RaceConditionTest : public ::testing::Test {
protected:
    // Installed as a member so that it is in place before a test body builds its RaceCondition,
    // whose messages are read back through it.
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
};

TEST_F(RaceConditionTest, ReadyFiresOnceAfterTheLastParticipant) {
    RaceCondition race(2);
    std::vector<std::string> events;
    race.OnChanged.Add([&] { events.push_back("changed"); });
    race.OnReady.Add([&] { events.push_back("ready"); });
    // One of two participants is ready, so a change is reported but readiness is not.
    race.SetState(0, true);
    EXPECT_EQ(events, (std::vector<std::string>{"changed"}));
    // The last participant raises OnChanged first and OnReady after it, so change handlers run
    // before anyone is told that everything is ready.
    race.SetState(1, true);
    EXPECT_EQ(events, (std::vector<std::string>{"changed", "changed", "ready"}));
    // Setting a state that already holds still raises OnChanged. OnReady stays silent because its
    // handlers are dropped once they have fired.
    race.SetState(1, true);
    EXPECT_EQ(events.back(), "changed") << "OnReady was forgotten after it fired";
    EXPECT_FLOAT_EQ(race.GetStateProgress(), 1.0f);
}

TEST_F(RaceConditionTest, ProgressIsTheMeanAndStateProgressTheShareReady) {
    RaceCondition race(4);
    int changes = 0;
    race.OnChanged.Add([&] { ++changes; });
    race.SetProgress(0, 1.0f);
    race.SetProgress(1, 0.5f);
    race.SetState(2, true);
    // Progress averages over the four participants: (1 + 0.5 + 0 + 0) / 4 = 0.375. Marking index 2
    // as ready adds nothing to it, since state and progress are kept apart. The state share is 1
    // of 4, or 0.25.
    EXPECT_FLOAT_EQ(race.GetProgress(), 0.375f);
    EXPECT_FLOAT_EQ(race.GetStateProgress(), 0.25f);
    // Readiness can be withdrawn, and the share drops back to 0.
    race.SetState(2, false);
    EXPECT_FLOAT_EQ(race.GetStateProgress(), 0.0f);
    // Two progress calls and two state calls make four changes, so both kinds of setter raise the
    // same event.
    EXPECT_EQ(changes, 4);
}

TEST_F(RaceConditionTest, InvalidIndicesAreLoggedAndChangeNothing) {
    RaceCondition race(2);
    int changes = 0;
    race.OnChanged.Add([&] { ++changes; });
    // Valid indices for two participants are 0 and 1, so 2 is the first one past the end. Bad
    // indices are logged as errors and must neither throw nor raise OnChanged.
    race.SetState(2, true);
    race.SetState(-1, false);
    race.SetProgress(2, 0.5f);
    race.SetProgress(-3, 1.0f);
    EXPECT_EQ(changes, 0);
    EXPECT_FLOAT_EQ(race.GetProgress(), 0.0f);
    // The texts pin the formatting as well: booleans appear as True and False, and 1.0f prints as
    // 1 without decimals.
    EXPECT_EQ(log->Texts(eng::LogLevel::Error),
              (std::vector<std::string>{"Race condition of 2 is trying to be set at index 2 with a state True",
                                        "Race condition of 2 is trying to be set at index -1 with a state False",
                                        "Race condition of 2 is trying to set progress at index 2 with a value 0.5",
                                        "Race condition of 2 is trying to set progress at index -3 with a value 1"}));
}

TEST_F(RaceConditionTest, NoParticipantsGiveZeroProgressWithoutDividing) {
    RaceCondition none(0);
    // Both values are averages over the participant count, so a count of 0 needs its own branch.
    // Without it, 0 / 0 would give NaN and this comparison would fail.
    EXPECT_EQ(none.GetProgress(), 0.0f);
    EXPECT_EQ(none.GetStateProgress(), 0.0f);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "Race condition of 0 participants is never ready"));
    // A negative count is reported as an error and then treated as 0, which leaves a usable object
    // behind.
    RaceCondition negative(-2);
    EXPECT_EQ(negative.Count(), 0);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Race condition cannot have -2 participants"));
}

// --- versions -----------------------------------------------------------------------------------

TEST(VersionTest, ParsesPrintsAndCodes) {
    struct Case {
        const char* text;
        const char* printed;
        int code;
    };
    // The code is major * 1000 + minor * 10 + patch, so 2.13.4 gives 2000 + 130 + 4 = 2134. Since
    // minor stops at 99 and patch at 9, their part never exceeds 999 and cannot spill into the
    // major. Printing pads the minor to two digits, omitted components count as 0, and blanks
    // around a component are ignored.
    for (auto c : std::vector<Case>{{"1.5", "1.05.0", 1050},
                                    {"1", "1.00.0", 1000},
                                    {"2.13.4", "2.13.4", 2134},
                                    {"0.0.0", "0.00.0", 0},
                                    {"99.99.9", "99.99.9", 99999},
                                    {" 3 . 07 . 1 ", "3.07.1", 3071}}) {
        // This form of initialisation compiles only while Version converts implicitly from a C
        // string.
        Version v = c.text;
        EXPECT_EQ(v.ToString(), c.printed) << c.text;
        EXPECT_EQ(v.GetBundleVersionCode(), c.code) << c.text;
    }
}

TEST(VersionTest, RefusesBadTextsWithTheReason) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Too many components are reported before any single one is judged: the trailing dot in
    // "1.2.3." creates a fourth, empty component. An empty component is no integer, so "" fails on
    // the major and "1..2" on the minor. The value 99999999999 does not fit a 32-bit int and must
    // still end in the ordinary range message.
    for (auto c : std::vector<Case>{{"1.2.3.4", "Version should have max 3 components"},
                                    {"1.2.3.", "Version should have max 3 components"},
                                    {"100.0.0", "Version's major should be an integer from 0 to 99"},
                                    {"-1.0", "Version's major should be an integer from 0 to 99"},
                                    {"", "Version's major should be an integer from 0 to 99"},
                                    {"a.1", "Version's major should be an integer from 0 to 99"},
                                    {"99999999999", "Version's major should be an integer from 0 to 99"},
                                    {"1.100", "Version's minor should be an integer from 0 to 99"},
                                    {"1..2", "Version's minor should be an integer from 0 to 99"},
                                    {"1.2.10", "Version's patch should be an integer from 0 to 9"},
                                    {"1.2.x", "Version's patch should be an integer from 0 to 9"}}) {
        try {
            Version v(c.text);
            // Reached only when the constructor accepted the text. Without this line such a row
            // would pass unnoticed.
            ADD_FAILURE() << c.text << " parsed as " << v.ToString();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(VersionTest, ComparesByMajorThenMinorThenPatch) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Components compare as numbers, so 1.10 is above 1.9.9 although it would sort lower as text.
    // An omitted patch equals 0, which makes 1.2 and 1.2.0 the same version.
    for (auto c : std::vector<Case>{{"2.0.0", "1.9.9", 1},
                                    {"1.10", "1.9.9", 1},
                                    {"1.2.3", "1.2.3", 0},
                                    {"1.2", "1.2.0", 0},
                                    {"1.2.3", "1.2.4", -1},
                                    {"0.99.9", "1", -1}}) {
        Version a = c.a, b = c.b;
        EXPECT_EQ(Version::Compare(a, b), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign exactly, so Compare has to return -1, 0 or 1
        // and not just any signed number.
        EXPECT_EQ(Version::Compare(b, a), -c.expected);
        EXPECT_EQ(a.IsGreaterThan(b), c.expected > 0);
        EXPECT_EQ(a.IsEqualTo(b), c.expected == 0);
        EXPECT_EQ(a.IsLesserThan(b), c.expected < 0);
        EXPECT_EQ(a > b, c.expected > 0);
        EXPECT_EQ(a <= b, c.expected <= 0);
        EXPECT_EQ(a == b, c.expected == 0);
    }
}

// --- dates --------------------------------------------------------------------------------------

std::int64_t UtcSeconds(const eng::LocalTime& t) {
    // The cast drops the fraction of a second, so the tests that use fractions check the
    // microseconds separately.
    return std::chrono::duration_cast<std::chrono::seconds>(t.utc.time_since_epoch()).count();
}

TEST(DateTimeHelperTest, ReadsTheCommonFormsAsLocalTime) {
    const std::chrono::seconds plusTwo(2 * 3600);
    // Midnight of 1 May in UTC, as seconds since 1970. Rows build on it by adding the time of day
    // and subtracting the zone offset.
    const std::int64_t may1 = eng::DaysFromCivil(2024, 5, 1) * 86400;
    struct Case {
        const char* text;
        std::int64_t utcSeconds;
        int microsecond;
    };
    // Text without a zone is read at the local offset of two hours, hence the - 7200. An explicit
    // zone replaces it: 10:30:15 at -0530 is 16:00:15 UTC, or 16 * 3600 + 15. With slashes, a
    // leading year means year/month/day and otherwise the month comes first. 12:00 AM is midnight,
    // and the seventh fraction digit is cut, so .1234567 becomes 123456 microseconds.
    for (auto c : std::vector<Case>{
             {"2024-05-01", may1 - 7200, 0},
             {"2024-05-01T10:30", may1 + 10 * 3600 + 1800 - 7200, 0},
             {"2024-05-01 10:30:15", may1 + 10 * 3600 + 1815 - 7200, 0},
             {"2024/5/1 10:30:15", may1 + 10 * 3600 + 1815 - 7200, 0},
             {"  2024-05-01T10:30:15.1234567+02:00 ", may1 + 8 * 3600 + 1815, 123456},
             {"2024-05-01T10:30:15.5Z", may1 + 10 * 3600 + 1815, 500000},
             {"2024-05-01T10:30:15-0530", may1 + 16 * 3600 + 15, 0},
             {"2024-05-01T10:30:15+01", may1 + 9 * 3600 + 1815, 0},
             {"5/1/2024", may1 - 7200, 0},
             {"5/1/2024 10:30:15 PM", may1 + 22 * 3600 + 1815 - 7200, 0},
             {"5/1/2024 12:00 AM", may1 - 7200, 0},
             {"2024-02-29", eng::DaysFromCivil(2024, 2, 29) * 86400 - 7200, 0},
         }) {
        auto parsed = Tools::DateTimeHelper::ParseDateTime(c.text, plusTwo);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(UtcSeconds(*parsed), c.utcSeconds) << c.text;
        EXPECT_EQ(parsed->Civil().microsecond, c.microsecond) << c.text;
        // A zone in the text fixes the moment only. The result still carries the caller's offset,
        // even for the rows that end in Z or -0530.
        EXPECT_EQ(parsed->utcOffset, plusTwo) << "shown in local time: " << c.text;
    }
}

TEST(DateTimeHelperTest, RefusesWhatIsNotADate) {
    // Several rows sit just beyond an accepted form: 29 February exists in 2024 but not in 2023,
    // seven fraction digits pass but eight do not, and a zone hour needs two digits. An hour
    // without minutes, a 13 combined with PM and a two-digit year are refused as well.
    for (const char* text : {"", "   ", "tomorrow", "2024-13-01", "2024-02-30", "2023-02-29", "2024-05-01T24:00",
                             "2024-05-01T10:60", "2024-05-01T10:30:61", "2024-05-01T10", "2024-05-01T10:30+2",
                             "2024-05-01 10:30 junk", "2024-05-01T13:00 PM", "5/1/24", "2024-05-01T10:30:15.12345678",
                             "2024-05-01T10:30:15+15:00", "0000-01-01"}) {
        EXPECT_FALSE(Tools::DateTimeHelper::ParseDateTime(text, std::chrono::seconds(0))) << text;
    }
    // Blanks around a date are accepted elsewhere, so it is the length of 10 + 100 = 110
    // characters that gets this text refused.
    std::string tooLong = "2024-05-01" + std::string(100, ' ');
    EXPECT_FALSE(Tools::DateTimeHelper::ParseDateTime(tooLong, std::chrono::seconds(0)));
}

class DateTimeHelperClockTest : public test::EngineFixture {};

TEST_F(DateTimeHelperClockTest, LocalTimeComesFromTheEnginesClock) {
    const std::chrono::seconds plusOne(3600);
    // The call below passes no offset, so the one-hour offset can only come from this clock.
    engine->SetClock(std::make_unique<eng::ScriptedWallClock>(std::chrono::system_clock::time_point{}, plusOne));
    auto parsed = Tools::DateTimeHelper::ParseDateTime("2024-05-01T10:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->utcOffset, plusOne);
    EXPECT_EQ(parsed->Civil().hour, 10);
    // 10:00 at an offset of one hour is 09:00 UTC, hence the 9 * 3600.
    EXPECT_EQ(UtcSeconds(*parsed), eng::DaysFromCivil(2024, 5, 1) * 86400 + 9 * 3600);
}

// --- scene object helpers -----------------------------------------------------------------------

class Marker : public eng::Behaviour {};
// Not added to any object, so a lookup for it has to fail.
class Other : public eng::Behaviour {};

class ObjectExtensionsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The scene is defined empty, and each test creates the objects it needs.
        engine->Scenes().Define("S", [](eng::SceneBuilder&) {});
        scene = &engine->Scenes().LoadScene("S");
    }
    eng::Scene* scene = nullptr;
};

TEST_F(ObjectExtensionsTest, LayerOfOneObjectOrOfTheWholeBranch) {
    auto& root = scene->CreateRoot("root");
    auto& child = root.CreateChild("child");
    auto& hidden = child.CreateChild("hidden");
    // Switched off to show that the recursive call below reaches inactive objects too.
    hidden.SetActive(false);
    Tools::Extensions::SetLayer(root, 5);
    EXPECT_EQ(root.Layer(), 5);
    EXPECT_EQ(child.Layer(), 0);
    Tools::Extensions::SetLayerRecursively(root, 8);
    EXPECT_EQ(root.Layer(), 8);
    EXPECT_EQ(child.Layer(), 8);
    EXPECT_EQ(hidden.Layer(), 8);
}

TEST_F(ObjectExtensionsTest, MandatoryComponentIsFoundOrNamedInTheError) {
    auto& root = scene->CreateRoot("Panel");
    auto& marker = root.CreateChild("inner").Add<Marker>();
    // Addresses are compared, so the helper has to return the component itself and not a copy.
    EXPECT_EQ(&Tools::Extensions::GetMandatoryComponentInChildren<Marker>(root), &marker);
    EXPECT_EQ(&Tools::Extensions::GetMandatoryComponent<Marker>(marker), &marker);
    try {
        // Only the child carries a Marker. A lookup on the object itself must not descend to it,
        // and the error names both the missing type and the object searched.
        Tools::Extensions::GetMandatoryComponent<Marker>(root);
        FAIL();
    } catch (const Tools::Extensions::MissingComponentError& e) {
        EXPECT_STREQ(e.what(), "Component Marker was not present on Panel");
    }
    EXPECT_THROW(Tools::Extensions::GetMandatoryComponentInChildren<Other>(root), Tools::Extensions::MissingComponentError);
    // Inactive children are skipped by default, so the same lookup now throws until the extra
    // argument asks for them.
    root.Child(0).SetActive(false);
    EXPECT_THROW(Tools::Extensions::GetMandatoryComponentInChildren<Marker>(root), Tools::Extensions::MissingComponentError);
    EXPECT_EQ(&Tools::Extensions::GetMandatoryComponentInChildren<Marker>(root, true), &marker);
}

TEST_F(ObjectExtensionsTest, BugFixComponentRemovesItsObjectWhenCreated) {
    engine->Scenes().Define("Rig", [](eng::SceneBuilder& s) {
        auto& root = s.Object("Rig");
        root.CreateChild("CameraData").Add<Tools::CameraDataBugFixPlsKillMe>();
        root.CreateChild("Camera");
    });
    engine->Scenes().LoadSceneAsync("Rig");
    // The load is asynchronous, so the scene is looked up only after the engine has advanced a
    // step.
    Step();
    auto* rig = engine->Scenes().GetSceneByName("Rig")->Find("Rig");
    ASSERT_NE(rig, nullptr);
    // The component takes its whole object with it, but the sibling created after it has to
    // survive.
    EXPECT_EQ(rig->FindChild("CameraData"), nullptr);
    EXPECT_NE(rig->FindChild("Camera"), nullptr);
}

}  // namespace

TEST(DateTimeHelperTest, TheRoundTripFormReadsBackToTheSameMoment) {
    using namespace std::chrono;
    // One moment, 10:00 UTC, is written at three offsets: -270 minutes is -04:30, so the clock
    // reads 05:30. Seven fraction digits are printed, which turns 123456 microseconds into
    // .1234560.
    const struct {
        seconds offset;
        const char* text;
    } cases[] = {
        {hours(1), "2026-03-01T11:00:00.1234560+01:00"},
        {-minutes(270), "2026-03-01T05:30:00.1234560-04:30"},
        {seconds(0), "2026-03-01T10:00:00.1234560+00:00"},
    };
    auto utc = sys_days(year(2026) / 3 / 1) + hours(10) + microseconds(123456);
    for (const auto& c : cases) {
        eng::LocalTime local{time_point_cast<system_clock::duration>(utc), c.offset};
        std::string text = Tools::DateTimeHelper::FormatRoundTrip(local);
        EXPECT_EQ(text, c.text);
        auto back = Tools::DateTimeHelper::ParseDateTime(text, c.offset);
        ASSERT_TRUE(back) << text;
        // Compares the full time point, so the microseconds have to survive the trip through text
        // as well.
        EXPECT_EQ(back->utc, local.utc) << text;
    }
}
