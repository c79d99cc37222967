#include "engine/core/WorkerTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FrameRunner.h"
#include "tests/support/EngineFixture.h"

namespace {

using namespace std::chrono_literals;

// Opened once, from any thread; waiting gives up after a generous bound so a fault fails the test
// instead of hanging it.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        signal.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex);
        return signal.wait_for(lock, 30s, [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable signal;
    bool open = false;
};

// What the jobs did, written on the worker thread.
class Journal {
public:
    void Ran(int value) {
        std::lock_guard lock(mutex);
        ran.push_back(value);
        thread = std::this_thread::get_id();
    }
    void SawStop() {
        std::lock_guard lock(mutex);
        sawStop = true;
    }
    std::vector<int> Values() {
        std::lock_guard lock(mutex);
        return ran;
    }
    std::thread::id Thread() {
        std::lock_guard lock(mutex);
        return thread;
    }
    bool StopSeen() {
        std::lock_guard lock(mutex);
        return sawStop;
    }

private:
    std::mutex mutex;
    std::vector<int> ran;
    std::thread::id thread;
    bool sawStop = false;
};

enum class Throws { Nothing, StdException, Other };

struct Work {
    int value = 0;
    std::shared_ptr<Journal> journal;
    std::shared_ptr<Gate> started;  // opened as the job begins
    std::shared_ptr<Gate> release;  // the job waits for it
    bool untilStopped = false;      // the job runs until it is asked to stop
    Throws throws = Throws::Nothing;
};

int RunWork(Work work, std::stop_token stop) {
    work.journal->Ran(work.value);
    if (work.started) work.started->Open();
    if (work.release) work.release->Wait();
    if (work.untilStopped) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        work.journal->SawStop();
    }
    if (work.throws == Throws::StdException) throw std::runtime_error("bad input " + std::to_string(work.value));
    if (work.throws == Throws::Other) throw work.value;
    return work.value * 10;
}

using Task = eng::WorkerTask<Work, int>;

// The task lives in an engine system, as the app's tasks do, so it goes with the engine.
class TaskSystem final : public eng::EngineSystem {
public:
    explicit TaskSystem(eng::Engine& engine) : task(engine, RunWork) {}
    Task task;
};

class Owner : public eng::Behaviour {};

struct Completed {
    std::uint64_t generation = 0;
    int value = -1;
    std::string error;
    bool operator==(const Completed&) const = default;
    friend void PrintTo(const Completed& c, std::ostream* out) {
        *out << "{" << c.generation << ", " << c.value << ", \"" << c.error << "\"}";
    }
};

class WorkerTaskTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) {
            s.Object("a").Add<Owner>();
            s.Object("b").Add<Owner>();
        });
        auto& scene = engine->Scenes().LoadScene("S");
        ownerA = scene.Root(0).GetComponent<Owner>();
        ownerB = scene.Root(1).GetComponent<Owner>();
    }

    Task& task() { return engine->System<TaskSystem>().task; }

    Work Plain(int value) const { return Work{value, journal}; }
    // A job that opens `started` as it begins, so a later submission waits behind it instead of
    // replacing it.
    Work Starting(Work work, std::shared_ptr<Gate>& started) const {
        started = std::make_shared<Gate>();
        work.started = started;
        return work;
    }

    // A completion that notes what it got.
    Task::Completion Note() {
        return [this](eng::WorkerResult<int> r) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            completed.push_back({r.generation, r.value.value_or(-1), r.error});
        };
    }

    // Fixed-step frames as the host runs them (waiting for pending work) until `done`, at most 30 s.
    template <class F>
    int RunUntil(F done) {
        eng::FrameRunner runner(*engine, eng::FrameRunnerOptions{});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        int frames = 0;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            runner.RunFrame();
            ++frames;
        }
        return frames;
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::vector<Completed> completed;
    std::thread::id mainThread = std::this_thread::get_id();
    Owner* ownerA = nullptr;
    Owner* ownerB = nullptr;
};

TEST_F(WorkerTaskTest, TheCompletionRunsOnTheMainThreadInALaterFrame) {
    // This hook runs before the task's own: it submits and waits until the job has finished, so the
    // task's hook sees a finished job in the frame that submitted it.
    bool submitted = false;
    engine->AddFrameHook(eng::FramePhase::Providers, [&] {
        if (submitted) return;
        submitted = true;
        EXPECT_EQ(task().Submit(Plain(7), *ownerA, Note()), 1u);
        for (auto* waiter : engine->FrameWaiters()) waiter->WaitForWork(30);
    });
    task();  // created after the hook above
    Step();
    ASSERT_TRUE(submitted);
    EXPECT_EQ(journal->Values(), std::vector<int>{7});
    EXPECT_TRUE(completed.empty()) << "delivered in the frame that submitted it";
    EXPECT_TRUE(task().Busy());

    Step();
    EXPECT_EQ(completed, (std::vector<Completed>{{1, 70, ""}}));
    EXPECT_NE(journal->Thread(), mainThread) << "the job ran on the main thread";
    EXPECT_FALSE(task().Busy());
    Step(3);
    EXPECT_EQ(completed.size(), 1u);
}

TEST_F(WorkerTaskTest, ANewerSubmissionReplacesTheWaitingOne) {
    std::shared_ptr<Gate> started;
    auto release = std::make_shared<Gate>();
    Work first = Starting(Plain(1), started);
    first.release = release;
    EXPECT_EQ(task().Submit(std::move(first), *ownerA, Note()), 1u);
    ASSERT_TRUE(started->Wait());
    // The first runs; the second waits and is replaced by the third.
    EXPECT_EQ(task().Submit(Plain(2), *ownerA, Note()), 2u);
    EXPECT_EQ(task().Submit(Plain(3), *ownerA, Note()), 3u);
    EXPECT_EQ(task().LatestGeneration(), 3u);
    release->Open();

    RunUntil([&] { return !task().Busy(); });
    // The third ran after where the second would have, so the second's moment has passed.
    EXPECT_EQ(completed, (std::vector<Completed>{{1, 10, ""}, {3, 30, ""}}));
    EXPECT_EQ(journal->Values(), (std::vector<int>{1, 3}));
}

TEST_F(WorkerTaskTest, NoCompletionOnceItsOwnerIsDestroyed) {
    std::shared_ptr<Gate> started;
    auto release = std::make_shared<Gate>();
    Work first = Starting(Plain(1), started);
    first.release = release;
    task().Submit(std::move(first), *ownerA, Note());
    ASSERT_TRUE(started->Wait());
    task().Submit(Plain(2), *ownerB, Note());  // runs after the first
    eng::Destroy(*ownerA);
    Step();  // the destroy phase
    release->Open();

    RunUntil([&] { return !completed.empty(); });
    EXPECT_EQ(completed, (std::vector<Completed>{{2, 20, ""}}));
    EXPECT_EQ(journal->Values(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(task().Busy());
}

TEST_F(WorkerTaskTest, UnownedCompletionsRunWithoutAnOwner) {
    task().SubmitUnowned(Plain(4), Note());
    RunUntil([&] { return !completed.empty(); });
    EXPECT_EQ(completed, (std::vector<Completed>{{1, 40, ""}}));
}

TEST_F(WorkerTaskTest, DestroyingTheEngineMidJobStopsAndJoinsItWithoutACompletion) {
    std::shared_ptr<Gate> started;
    Work running = Starting(Plain(1), started);
    running.untilStopped = true;
    task().Submit(std::move(running), *ownerA, Note());
    ASSERT_TRUE(started->Wait());
    task().SubmitUnowned(Plain(2), Note());  // still waiting at the end

    engine.reset();  // returns once the worker thread has ended
    EXPECT_TRUE(journal->StopSeen());
    EXPECT_EQ(journal->Values(), std::vector<int>{1});
    EXPECT_TRUE(completed.empty());
}

TEST_F(WorkerTaskTest, AnExceptionInTheJobBecomesTheResultsError) {
    const struct {
        Throws throws;
        const char* error;
    } cases[] = {
        {Throws::StdException, "bad input 5"},
        {Throws::Other, "unknown exception"},
    };
    std::uint64_t generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        completed.clear();
        std::shared_ptr<Gate> started;
        Work failing = Starting(Plain(5), started);
        failing.throws = c.throws;
        task().Submit(std::move(failing), *ownerA, Note());
        ASSERT_TRUE(started->Wait());
        task().Submit(Plain(6), *ownerA, Note());  // the worker goes on after a failure
        generation += 2;
        RunUntil([&] { return completed.size() == 2; });
        EXPECT_EQ(completed, (std::vector<Completed>{{generation - 1, -1, c.error}, {generation, 60, ""}}));
    }
}

TEST_F(WorkerTaskTest, AnExceptionInACompletionIsLoggedAndLaterCompletionsStillRun) {
    std::shared_ptr<Gate> started;
    task().Submit(Starting(Plain(1), started), *ownerA,
                  [](eng::WorkerResult<int>) { throw std::runtime_error("completion failed"); });
    ASSERT_TRUE(started->Wait());
    task().Submit(Plain(2), *ownerA, Note());
    RunUntil([&] { return !completed.empty(); });
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "completion failed"));
    EXPECT_EQ(completed, (std::vector<Completed>{{2, 20, ""}}));
}

TEST_F(WorkerTaskTest, AFixedStepHostWaitsForThePendingJob) {
    auto release = std::make_shared<Gate>();
    Work slow = Plain(1);
    slow.release = release;
    task().Submit(std::move(slow), *ownerA, Note());
    ASSERT_FALSE(engine->FrameWaiters().empty());
    bool waiterPending = false;
    for (auto* waiter : engine->FrameWaiters()) waiterPending = waiterPending || waiter->HasPendingWork();
    EXPECT_TRUE(waiterPending);

    std::thread opener([&] {
        std::this_thread::sleep_for(300ms);
        release->Open();
    });
    const int frames = RunUntil([&] { return !completed.empty(); });
    opener.join();
    ASSERT_EQ(completed.size(), 1u);
    // Frames that did not wait would number in the thousands by then; waiting ones about 20.
    EXPECT_LT(frames, 1000);
    for (auto* waiter : engine->FrameWaiters()) EXPECT_FALSE(waiter->HasPendingWork());
}

}  // namespace
