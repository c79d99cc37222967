/*
 * Exercises StagedInitializationRegistry, which keeps a list of callbacks for each stage and runs
 * them by ascending order number when the stage is fired. The registry is used through static
 * calls and holds its state between them, so tests reset it and then hand it a stage table with
 * Initialize before they add callbacks or fire stages. Once an ordinary stage has fired, a
 * callback added to it runs at once, while a reoccurring stage queues it for the next firing. The
 * captured log and the list of calls together show what ran and in which order.
 */
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/foundation/StagedInitializationRegistry.h"
#include "engine/core/LogCapture.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

// Declared out of numeric order on purpose: tables follow the numbers.
enum class Boot { Content = 1, Ready = 2, Config = 0, Extra = 7 };

// The registry learns the stages and their names from this list. The specialization has to stand
// before the first use that would instantiate the template for Boot, hence its place above the
// Registry alias.
template <>
struct Kit::InitializationManagement::StageTraits<Boot> {
    static constexpr std::array<std::pair<Boot, std::string_view>, 4> kStages{
        {{Boot::Content, "Content"}, {Boot::Ready, "Ready"}, {Boot::Config, "Config"}, {Boot::Extra, "Extra"}}};
};

namespace {

using Kit::InitializationManagement::InitializationStageCallback;
using Registry = Kit::InitializationManagement::StagedInitializationRegistry<Boot>;

class StagedInitializationRegistryTest : public ::testing::Test {
protected:
    // The registry is static and ignores a second Initialize, so a table left over from another
    // test would stay in force.
    void SetUp() override { Registry::ResetForTesting(); }
    void TearDown() override { Registry::ResetForTesting(); }

    // The default table, with the given stages marked reoccurring.
    static void Install(std::vector<Boot> reoccurring = {}) {
        // The flags are set before Initialize because the table is moved into the registry there.
        // A stage missing from the table would make at() throw.
        auto table = Registry::GenerateStages();
        for (Boot stage : reoccurring) table.at(stage).Reoccurring = true;
        Registry::Initialize(std::move(table));
    }
    // Makes a callback that appends the given text to calls. It captures this, so it must not stay
    // registered longer than the fixture lives; the reset in TearDown sees to that.
    std::function<void()> Note(std::string what) {
        return [this, what] { calls.push_back(what); };
    }

    // Installed while the fixture is constructed, so the capture is already there when SetUp runs.
    std::shared_ptr<eng::LogCapture> log = eng::LogCapture::Install();
    std::vector<std::string> calls;
};

TEST_F(StagedInitializationRegistryTest, GeneratedTableHasEveryStageInNumericOrder) {
    auto table = Registry::GenerateStages();
    std::vector<Boot> keys;
    for (auto& [stage, execution] : table) {
        keys.push_back(stage);
        EXPECT_EQ(execution.Stage, stage);
        EXPECT_FALSE(execution.HasFired);
        EXPECT_FALSE(execution.Reoccurring);
        EXPECT_TRUE(execution.RunList.empty());
    }
    // By number this is 0, 1, 2, 7: neither the order of the enum nor that of kStages, and the gap
    // before 7 gets no entries.
    EXPECT_EQ(keys, (std::vector<Boot>{Boot::Config, Boot::Content, Boot::Ready, Boot::Extra}));
    Registry::Initialize(std::move(table));
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[EXE] Initialize Config, Content, Ready, Extra"}));
}

TEST_F(StagedInitializationRegistryTest, SecondInitializeHasNoEffect) {
    Registry::StageTable onlyConfig;
    // operator[] creates a default entry that knows nothing of its key, so Stage is set by hand to
    // match.
    onlyConfig[Boot::Config].Stage = Boot::Config;
    Registry::Initialize(std::move(onlyConfig));
    log->Clear();
    Registry::Initialize(Registry::GenerateStages());
    EXPECT_TRUE(log->Lines().empty());
    EXPECT_NE(Registry::FindStage(Boot::Config), nullptr);
    EXPECT_EQ(Registry::FindStage(Boot::Ready), nullptr) << "the first table stays in force";
}

TEST_F(StagedInitializationRegistryTest, CallbacksForUnknownStagesAreDroppedSilently) {
    // There is no table yet, so the callback is thrown away without a log entry. Firing a stage
    // that is not in the table does warn, as the next lines show.
    Registry::AddFunction(Note("before table"), Boot::Config, 0);
    EXPECT_TRUE(log->Lines().empty());
    Registry::InitializeStage(Boot::Config);
    EXPECT_EQ(log->Texts(eng::LogLevel::Warning),
              (std::vector<std::string>{"[EXE] <b>Config<b/> isn't registered. Stage won't be executed!"}));

    Registry::StageTable onlyConfig;
    onlyConfig[Boot::Config].Stage = Boot::Config;
    Registry::Initialize(std::move(onlyConfig));
    log->Clear();
    Registry::AddFunction(Note("missing stage"), Boot::Ready, 0);
    EXPECT_TRUE(log->Lines().empty());
    Registry::InitializeStage(Boot::Config);
    // Ready is missing from this table, so its callback was dropped as well and calls stays empty.
    Registry::InitializeStage(Boot::Ready);
    EXPECT_TRUE(calls.empty()) << "the callback from before the table is gone too";
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[EXE] <b>Ready<b/> isn't registered. Stage won't be executed!"));
}

TEST_F(StagedInitializationRegistryTest, EqualOrdersRunInRegistrationOrder) {
    Install();
    Registry::AddFunction(Note("5a"), Boot::Content, 5);
    Registry::AddFunction(Note("1"), Boot::Content, 1);
    Registry::AddFunction(Note("5b"), Boot::Content, 5);
    Registry::AddFunction(Note("-3"), Boot::Content, -3);
    Registry::InitializeStage(Boot::Content);
    // Lower numbers run first and negative ones are allowed. The two callbacks with order 5 keep
    // the order in which they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"-3", "1", "5a", "5b"}));
    EXPECT_EQ(Registry::FindStage(Boot::Content)->RunList.size(), 4u) << "the list is not emptied";
}

TEST_F(StagedInitializationRegistryTest, FiringLogsListenersAndMarksTheStage) {
    Install();
    log->Clear();
    Registry::InitializeStage(Boot::Ready);
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[EXE] <b>Run</b> Ready with 0 listeners"}));
    EXPECT_TRUE(Registry::FindStage(Boot::Ready)->HasFired);

    // The stage is not reoccurring, so a second firing is answered with a warning.
    Registry::InitializeStage(Boot::Ready);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[EXE] <b>INVALID</b> Ready was already fired"));
}

TEST_F(StagedInitializationRegistryTest, ListenerCountSumsTargetsOfEveryCallback) {
    Install();
    // The callback can hold several targets. This one gets a second through += and so counts as
    // two listeners in a single entry.
    InitializationStageCallback two = [this](const std::any&) { calls.push_back("a"); };
    two += [this](const std::any&) { calls.push_back("b"); };
    Registry::AddFunction(two, Boot::Config, 0);
    Registry::AddFunction(std::function<void()>{}, Boot::Config, 0);      // wrapped: one target that does nothing
    Registry::AddFunction(InitializationStageCallback{}, Boot::Config, 0);  // null: counts nothing
    log->Clear();
    Registry::InitializeStage(Boot::Config);
    // 2 for the pair, 1 for the wrapped empty function and 0 for the null callback make 3, though
    // just two of them leave a mark in calls.
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[EXE] <b>Run</b> Config with 3 listeners"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
}

TEST_F(StagedInitializationRegistryTest, ArgsReachEveryCallback) {
    Install();
    std::vector<int> seen;
    // any_cast throws if the argument is not an int, so the check covers the type as well as the
    // value.
    auto take = [&](const std::any& args) { seen.push_back(std::any_cast<int>(args)); };
    Registry::AddFunction(InitializationStageCallback(take), Boot::Config, 2);
    Registry::AddFunction(InitializationStageCallback(take), Boot::Config, 1);
    Registry::InitializeStage(Boot::Config, 42);
    EXPECT_EQ(seen, (std::vector<int>{42, 42}));
}

TEST_F(StagedInitializationRegistryTest, RegisteringForAFiredStageRunsAtOnceWithoutArgs) {
    Install();
    Registry::InitializeStage(Boot::Config, std::string("ignored"));
    log->Clear();
    // Starts as true, so a false at the end can only have come from the callback.
    bool hadArgs = true;
    Registry::AddFunction(InitializationStageCallback([&](const std::any& args) {
                              // Writing to the same log puts the callback in sequence with the
                              // registry's own entry, which must come first.
                              log->Write(eng::LogLevel::Info, "callback ran");
                              hadArgs = args.has_value();
                          }),
                          Boot::Config, 0);
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[EXE] <b>REGISTER</b> Config", "callback ran"}));
    // The string given to the earlier firing is not kept for latecomers; they get an empty any.
    EXPECT_FALSE(hadArgs);
    EXPECT_TRUE(Registry::FindStage(Boot::Config)->RunList.empty()) << "it is not stored";
}

TEST_F(StagedInitializationRegistryTest, ThrowingCallbackAbortsTheFiringAndLeavesTheStageUnfired) {
    Install();
    // Captured by reference below, so the same registered callback throws in the first firing and
    // passes in the second.
    bool fail = true;
    Registry::AddFunction(Note("first"), Boot::Content, 0);
    Registry::AddFunction(
        [&] {
            if (fail) throw std::runtime_error("broken");
        },
        Boot::Content, 1);
    Registry::AddFunction(Note("third"), Boot::Content, 2);
    // The exception reaches whoever fired the stage, and the callbacks after the failing one are
    // not run.
    EXPECT_THROW(Registry::InitializeStage(Boot::Content), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    // Still unfired, so the stage can be fired again below.
    EXPECT_FALSE(Registry::FindStage(Boot::Content)->HasFired);

    fail = false;
    Registry::InitializeStage(Boot::Content);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "third"})) << "a retry re-runs the earlier ones";
    EXPECT_TRUE(Registry::FindStage(Boot::Content)->HasFired);
}

TEST_F(StagedInitializationRegistryTest, ReoccurringStageFiresAgainAndQueuesLateRegistrations) {
    Install({Boot::Extra});
    Registry::AddFunction(Note("early"), Boot::Extra, 0);
    Registry::InitializeStage(Boot::Extra);
    // With order -1 it goes before "early" in the next firing, although it was added after it.
    Registry::AddFunction(Note("late"), Boot::Extra, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"early"})) << "queued, not run at once";
    Registry::InitializeStage(Boot::Extra);
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "late", "early"}));
    EXPECT_FALSE(log->ContainsSubstring("INVALID"));
}

TEST_F(StagedInitializationRegistryTest, CallbackRegisteredDuringItsStageRunsInThatFiring) {
    // One table serves both halves of the test: Content is an ordinary stage and Extra a
    // reoccurring one.
    Install({Boot::Extra});
    Registry::AddFunction(
        [this] {
            calls.push_back("outer");
            // Order -100 would sort it to the front, but this firing has already begun, so it runs
            // after "sibling".
            Registry::AddFunction(Note("inner"), Boot::Content, -100);
        },
        Boot::Content, 0);
    Registry::AddFunction(Note("sibling"), Boot::Content, 1);
    Registry::InitializeStage(Boot::Content);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "sibling", "inner"}));

    // A reoccurring stage keeps such a callback for its next firing instead.
    calls.clear();
    Registry::AddFunction(
        [this] {
            calls.push_back("outer");
            // The size is 1 just in the first call after clear(), so "inner" is registered once.
            // In the second firing "outer" makes the size 2 and adds nothing.
            if (calls.size() == 1) Registry::AddFunction(Note("inner"), Boot::Extra, 0);
        },
        Boot::Extra, 0);
    Registry::InitializeStage(Boot::Extra);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer"}));
    Registry::InitializeStage(Boot::Extra);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "outer", "inner"}));
}

// Uses the engine fixture because the callback's owner is a component in a scene. That fixture
// does not reset the registry, so the test does it at both ends.
class StageCallbackOwnerTest : public test::EngineFixture {};

TEST_F(StageCallbackOwnerTest, TargetOfADestroyedOwnerIsNeitherCountedNorRun) {
    Registry::ResetForTesting();
    engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("owner").Add<eng::Behaviour>(); });
    auto& scene = engine->Scenes().LoadScene("S");
    auto* owner = scene.Root(0).GetComponent<eng::Behaviour>();
    int runs = 0;
    Registry::Initialize(Registry::GenerateStages());
    // Ties the callback to the owner's lifetime. The lambda refers to the local runs, which would
    // show a call made after the owner is gone.
    Registry::AddFunction(InitializationStageCallback(*owner, [&](const std::any&) { ++runs; }), Boot::Config, 0);
    eng::Destroy(*owner);
    // Lets the destruction take effect before the stage is fired; the target then drops out of
    // both the listener count and the run.
    Step();
    Registry::InitializeStage(Boot::Config);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(log->Contains("[EXE] <b>Run</b> Config with 0 listeners"));
    Registry::ResetForTesting();
}

}  // namespace
