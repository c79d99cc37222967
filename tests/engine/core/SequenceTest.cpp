/*
 * Runs coroutine sequences on an engine advanced by hand and checks in which frame, and in what
 * order, their parts run. The fixture loads a scene with one object whose behaviour owns the
 * sequences. Most bodies append to a shared list of steps or to a local counter, and the test
 * compares that record after each Step. Because StartSequence runs a body up to its first wait
 * before returning, the record is already checked before the first Step in several tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Sequence.h"
#include "tests/support/EngineFixture.h"

namespace {

class Host : public eng::Behaviour {};

class SequenceTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The scene has to be defined before it is loaded, and the host pointer is read from the
        // loaded scene's first root.
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("host").Add<Host>(); });
        scene = &engine->Scenes().LoadScene("S");
        host = scene->Root(0).GetComponent<Host>();
    }
    std::uint64_t Frame() const { return engine->GetTime().frameCount; }

    eng::Scene* scene = nullptr;
    Host* host = nullptr;
    std::vector<std::string> steps;
};

TEST_F(SequenceTest, RunsToTheFirstWaitAtOnceThenWaitsOnEngineTime) {
    // The lambda captures by reference, and the coroutine reaches those captures through the
    // lambda object rather than through a copy in its own frame. The named variable therefore has
    // to outlive the running sequence.
    auto run = [&]() -> eng::Sequence {
        steps.push_back("begin");
        co_await eng::Seconds(0.5);
        steps.push_back("after 0.5 s at frame " + std::to_string(Frame()));
    };
    host->StartSequence(run());
    EXPECT_EQ(steps, std::vector<std::string>{"begin"});
    // Waiting 0.5 s until frame 30 means steps of 1/60 s: 29 steps reach about 0.483 s, and the
    // thirtieth completes the wait.
    Step(29);
    EXPECT_EQ(steps.size(), 1u);
    Step(1);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1], "after 0.5 s at frame 30");
}

TEST_F(SequenceTest, NextFrameAndEndOfFrameResumeInTheirPhases) {
    std::vector<std::uint64_t> frames;
    auto run = [&]() -> eng::Sequence {
        co_await eng::EndOfFrame();
        frames.push_back(Frame());  // the end of the frame that is running when the sequence waited
        co_await eng::EndOfFrame();
        frames.push_back(Frame());  // waited during an end-of-frame phase: the next frame's end
        co_await eng::NextFrame();
        frames.push_back(Frame());
    };
    Step();  // frame 1
    // The sequence starts between frames 1 and 2, so its first end of frame is that of frame 2.
    // The three steps below then give one resumption each, in frames 2, 3 and 4.
    host->StartSequence(run());
    Step(3);
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{2, 3, 4}));
}

TEST_F(SequenceTest, ConditionsAreTestedOncePerFrameAndNotWaitedOnWhenAlreadyMet) {
    bool busy = false;
    int ready = 0;
    auto run = [&]() -> eng::Sequence {
        co_await eng::While([&] { return busy; });
        steps.push_back("not busy, no wait");
        co_await eng::Until([&] { return ready >= 2; });
        steps.push_back("ready");
    };
    host->StartSequence(run());
    EXPECT_EQ(steps, std::vector<std::string>{"not busy, no wait"});
    // With ready at 1 the next frame's test still fails; the second increment makes it 2, and the
    // step after it resumes the sequence.
    ++ready;
    Step();
    EXPECT_EQ(steps.size(), 1u);
    ++ready;
    Step();
    EXPECT_EQ(steps.back(), "ready");
}

TEST_F(SequenceTest, AwaitingAnotherSequenceResumesWhenItEnds) {
    auto child = [&]() -> eng::Sequence {
        steps.push_back("child start");
        co_await eng::NextFrame();
        steps.push_back("child end");
    };
    auto parent = [&]() -> eng::Sequence {
        steps.push_back("parent start");
        // The child runs to its own first wait inside this await, without a frame in between. When
        // it ends, the parent resumes in that same frame, so a single Step records both endings.
        co_await child();
        steps.push_back("parent after child");
    };
    host->StartSequence(parent());
    EXPECT_EQ(steps, (std::vector<std::string>{"parent start", "child start"}));
    Step();
    EXPECT_EQ(steps, (std::vector<std::string>{"parent start", "child start", "child end", "parent after child"}));
    EXPECT_EQ(engine->Sequences().RunningCount(), 0u);
}

// Disabling the behaviour leaves its sequences running, while deactivating its object, destroying
// it or stopping them explicitly ends them.
TEST_F(SequenceTest, StopsWithItsOwnerButNotWhenTheOwnerIsDisabled) {
    struct Case {
        const char* name;
        std::function<void(Host&)> action;
        bool stillRuns;
    };
    std::vector<Case> cases = {
        {"disabled", [](Host& h) { h.SetEnabled(false); }, true},
        {"deactivated", [](Host& h) { h.GetSceneObject().SetActive(false); }, false},
        {"destroyed", [](Host& h) { eng::Destroy(h); }, false},
        {"stopped", [](Host& h) { h.StopAllSequences(); }, false},
    };
    for (auto& c : cases) {
        auto& owner = scene->CreateRoot(c.name).Add<Host>();
        int ticks = 0;
        auto run = [&]() -> eng::Sequence {
            while (true) {
                co_await eng::NextFrame();
                ++ticks;
            }
        };
        owner.StartSequence(run());
        Step();
        c.action(owner);
        Step(3);
        // One tick comes from the step before the action and three from the steps after it, giving
        // 4. An ended sequence is allowed at most one tick beyond its first.
        if (c.stillRuns) EXPECT_EQ(ticks, 4) << c.name;
        else EXPECT_LE(ticks, 2) << c.name;
        // The surviving sequence refers to ticks and run, which go out of scope with this
        // iteration, so it must be stopped before the next one begins.
        if (c.stillRuns) owner.StopAllSequences();
        Step();
    }
}

TEST_F(SequenceTest, AnExceptionEndsOnlyThatSequence) {
    auto failing = [&]() -> eng::Sequence {
        co_await eng::NextFrame();
        throw std::runtime_error("step failed");
    };
    auto outer = [&]() -> eng::Sequence {
        // The child's exception is logged and not rethrown here, so the awaiting sequence carries
        // on as if the child had ended normally.
        co_await failing();
        steps.push_back("outer goes on");
    };
    auto other = [&]() -> eng::Sequence {
        co_await eng::NextFrame();
        steps.push_back("other runs");
    };
    host->StartSequence(outer());
    host->StartSequence(other());
    Step();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "step failed"));
    EXPECT_EQ(steps, (std::vector<std::string>{"outer goes on", "other runs"}));
}

TEST_F(SequenceTest, ASequenceMayStopItselfAndNothingAfterItsNextWaitRuns) {
    auto run = [&]() -> eng::Sequence {
        co_await eng::NextFrame();
        // Stopping from inside does not unwind the body: the lines up to the next co_await still
        // run, and the sequence is not resumed after that.
        host->StopAllSequences();
        steps.push_back("rest of the step runs");
        co_await eng::NextFrame();
        steps.push_back("never");
    };
    host->StartSequence(run());
    Step(3);
    EXPECT_EQ(steps, std::vector<std::string>{"rest of the step runs"});
    EXPECT_EQ(engine->Sequences().RunningCount(), 0u);
}

TEST_F(SequenceTest, StopByHandleLeavesOthersRunning) {
    int a = 0, b = 0;
    auto count = [](int& n) -> eng::Sequence {
        while (true) {
            co_await eng::NextFrame();
            ++n;
        }
    };
    auto ha = host->StartSequence(count(a));
    host->StartSequence(count(b));
    Step();
    host->StopSequence(ha);
    Step(2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(engine->Sequences().IsRunning(ha));
}

TEST_F(SequenceTest, StartOnAnInactiveObjectIsRefused) {
    scene->Root(0).SetActive(false);
    auto run = [&]() -> eng::Sequence {
        steps.push_back("ran");
        // Without a co_await in the body, this co_return is what makes the lambda a coroutine.
        co_return;
    };
    // A refused start returns a handle that tests false, and the body does not run even up to its
    // first wait.
    EXPECT_FALSE(host->StartSequence(run()));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(log->ContainsSubstring("was not started"));
}

}  // namespace
