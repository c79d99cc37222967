// The scripted tracker: job validation and timing, what it reports for the scripted view.

#include "engine/xr/ScriptedImageTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"

namespace {

using eng::AddImageJobStatus;
using eng::Image;
using eng::PixelFormat;

// The pixels do not matter to these tests, just the size: it decides whether an image is empty,
// and its ratio turns a width in metres into a height.
std::shared_ptr<const Image> Picture(int w, int h) { return std::make_shared<Image>(w, h, PixelFormat::Rgba32); }

// Adds a frame counter for jobs to the engine fixture, whose Step runs the frames in which jobs
// make progress.
class ScriptedImageTrackerTest : public test::EngineFixture {
protected:
    // Runs frames until the job completes; the number of frames it took, or -1 after 20.
    int FramesUntilDone(const eng::AddReferenceImageJob& job) {
        // Looks after each step, so the least result is 1. The bound turns a job that does not
        // complete into a failed comparison rather than an endless loop.
        for (int frames = 1; frames <= 20; ++frames) {
            Step();
            if (job.IsCompleted()) return frames;
        }
        return -1;
    }
};

// A missing width and a width of zero are different cases: without one the image is accepted with
// no known size, while zero is refused.
struct JobCase {
    const char* what;
    std::shared_ptr<const Image> texture;
    std::string name;
    std::optional<float> width;
    AddImageJobStatus expected;
};

TEST_F(ScriptedImageTrackerTest, JobsAreValidatedAndCompleteInALaterFrame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<JobCase> cases = {
        {"a picture with its width", Picture(32, 16), "first", 0.5f, AddImageJobStatus::Success},
        {"a picture without a width", Picture(32, 16), "second", std::nullopt, AddImageJobStatus::Success},
        {"no texture", nullptr, "none", 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"an empty texture", std::make_shared<Image>(), "empty", 0.5f, AddImageJobStatus::ErrorInvalidImage},
        {"a zero width", Picture(32, 16), "zero", 0.0f, AddImageJobStatus::ErrorInvalidImage},
        {"a negative width", Picture(32, 16), "negative", -1.0f, AddImageJobStatus::ErrorInvalidImage},
        {"a NaN width", Picture(32, 16), "nan", nan, AddImageJobStatus::ErrorInvalidImage},
        {"an infinite width", Picture(32, 16), "inf", inf, AddImageJobStatus::ErrorInvalidImage},
        {"a name added before", Picture(8, 8), "first", 0.2f, AddImageJobStatus::ErrorDuplicateImage},
        {"a name whose job is scripted to fail", Picture(32, 16), "doomed", 0.5f, AddImageJobStatus::ErrorUnknown},
    };
    eng::ScriptedImageTracker::Options options;
    // The picture and the width of "doomed" are valid, so its failure can come only from this
    // entry.
    options.failures = {{"doomed", AddImageJobStatus::ErrorUnknown}};
    eng::ScriptedImageTracker tracker(*engine, options);
    auto library = tracker.CreateRuntimeLibrary();
    ASSERT_TRUE(library->IsMutable());

    std::vector<eng::AddReferenceImageJob> jobs;
    // All are scheduled before a frame runs, so the second "first" is a duplicate of a job that is
    // still pending. The earlier of the two is the one that must succeed.
    for (auto& c : cases) jobs.push_back(library->ScheduleAddImageWithValidationJob(c.texture, c.name, c.width));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(jobs[i].Status(), AddImageJobStatus::Pending) << cases[i].what << ": nothing completes at once";
    Step();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(jobs[i].IsCompleted()) << cases[i].what;
        EXPECT_EQ(jobs[i].Status(), cases[i].expected) << cases[i].what;
        // The detail is empty exactly when the job succeeded; each failure has to give a text.
        EXPECT_EQ(jobs[i].Detail().empty(), cases[i].expected == AddImageJobStatus::Success) << cases[i].what;
    }
    ASSERT_EQ(library->Count(), 2);
    auto added = library->Images();
    EXPECT_EQ(added[0].name, "first");
    // The height follows from the picture's ratio: 0.5 m wide at 32x16 pixels is 0.5 * 16 / 32 =
    // 0.25 m high.
    EXPECT_FLOAT_EQ(added[0].SizeMetres().y, 0.25f);
    EXPECT_EQ(added[1].name, "second");
    EXPECT_FLOAT_EQ(added[1].SizeMetres().x, 0) << "no width: no size";
}

TEST_F(ScriptedImageTrackerTest, ALibraryThatIsNotMutableRefusesAtOnce) {
    eng::ScriptedImageTracker::Options options;
    options.mutableLibraries = false;
    eng::ScriptedImageTracker tracker(*engine, options);
    auto library = tracker.CreateRuntimeLibrary();
    EXPECT_FALSE(library->IsMutable());
    auto job = library->ScheduleAddImageWithValidationJob(Picture(32, 16), "a", 0.5f);
    // Complete without a step, unlike the jobs of a mutable library, which stay pending until a
    // later frame.
    EXPECT_TRUE(job.IsCompleted());
    EXPECT_EQ(job.Status(), AddImageJobStatus::ErrorUnknown);
    // A frame still runs, to show that the refused image is not added afterwards.
    Step();
    EXPECT_EQ(library->Count(), 0);
}

TEST_F(ScriptedImageTrackerTest, AJobTakesItsFramesCountedFromTheFrameItWasScheduledIn) {
    struct Case {
        int jobFrames;
        bool scheduleInsideAFrame;
        int expectedFrames;
    };
    // The expected count is that of the frames after scheduling. A job of 0 frames behaves like
    // one of 1, so it too waits for the next frame.
    for (Case c : {Case{1, false, 1}, Case{3, false, 3}, Case{0, false, 1}, Case{1, true, 1}, Case{4, true, 4}}) {
        eng::ScriptedImageTracker::Options options;
        options.jobFrames = c.jobFrames;
        eng::ScriptedImageTracker tracker(*engine, options);
        auto library = tracker.CreateRuntimeLibrary();
        eng::AddReferenceImageJob job;
        if (c.scheduleInsideAFrame) {
            // From an Update: the providers phase of that frame has passed.
            auto hook = engine->AddFrameHook(eng::FramePhase::Update, [&] {
                // The hook runs at each Update; the check makes it schedule once.
                if (!job.Valid()) job = library->ScheduleAddImageWithValidationJob(Picture(4, 4), "a", 1.0f);
            });
            Step();
            // The hook refers to this pass's job and library, so it has to go before they leave
            // scope.
            engine->RemoveFrameHook(hook);
            ASSERT_TRUE(job.Valid());
        } else {
            job = library->ScheduleAddImageWithValidationJob(Picture(4, 4), "a", 1.0f);
        }
        // When the job was scheduled inside a frame, the rest of that frame does not count: a job
        // of 4 frames takes the scheduling step and 4 more.
        EXPECT_EQ(FramesUntilDone(job), c.expectedFrames) << c.jobFrames << (c.scheduleInsideAFrame ? " inside" : "");
        EXPECT_EQ(job.Status(), AddImageJobStatus::Success);
    }
}

TEST_F(ScriptedImageTrackerTest, JobsCompleteInTheProvidersPhase) {
    eng::ScriptedImageTracker tracker(*engine);
    auto library = tracker.CreateRuntimeLibrary();
    auto job = library->ScheduleAddImageWithValidationJob(Picture(4, 4), "a", 1.0f);
    // One entry from a phase before the providers and one from a phase after them. Within a single
    // step the first must find the job pending and the second must find it done.
    std::vector<std::string> seen;
    engine->AddFrameHook(eng::FramePhase::Input, [&] { seen.push_back(job.IsCompleted() ? "input done" : "input"); });
    engine->AddFrameHook(eng::FramePhase::Scenes,
                         [&] { seen.push_back(job.IsCompleted() ? "scenes done" : "scenes"); });
    Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"input", "scenes done"}));
}

TEST_F(ScriptedImageTrackerTest, ReportsTheScriptForPicturesOfTheCurrentLibraryOnly) {
    eng::ScriptedImageTracker tracker(*engine);
    auto library = tracker.CreateRuntimeLibrary();
    library->ScheduleAddImageWithValidationJob(Picture(40, 20), "a", 0.4f);
    library->ScheduleAddImageWithValidationJob(Picture(40, 20), "b", 0.4f);
    library->ScheduleAddImageWithValidationJob(nullptr, "broken", 0.4f);
    // The library is made current while its jobs are still pending; its images count as they
    // complete.
    tracker.SetLibrary(library);

    eng::CameraFrame frame;
    frame.intrinsics = eng::CameraIntrinsics::FromVerticalFov(64, 48, 60);
    // Feeds one frame with the given index and renders each observation as name:state@frame. The
    // frame is the one the pose belongs to, which can be older than the one just fed.
    auto process = [&](std::uint64_t index) {
        frame.index = index;
        tracker.ProcessFrame(frame);
        std::vector<std::string> out;
        for (auto& o : tracker.Observations())
            out.push_back(o.name + ":" + std::string(eng::Name(o.state)) + "@" + std::to_string(o.frameIndex));
        return out;
    };
    eng::Pose ahead{{0, 0, 1}, eng::Quaternion::Euler(-90, 0, 0)};  // facing the camera
    // b is in the library, "broken" has a job that will fail, and "stranger" was not scheduled at
    // all. Just the first may ever be reported.
    tracker.Show("b", ahead);
    tracker.Show("broken", ahead);
    tracker.Show("stranger", ahead);
    EXPECT_TRUE(process(0).empty()) << "the jobs have not completed";
    Step();
    tracker.Show("a", ahead);
    EXPECT_EQ(process(1), (std::vector<std::string>{"b:Tracking@1", "a:Tracking@1"})) << "in the order shown";
    tracker.Hide("b");
    // A hidden picture stays in the list as Limited, with the frame it was last tracked in: 1,
    // though frame 2 was processed.
    EXPECT_EQ(process(2), (std::vector<std::string>{"b:Limited@1", "a:Tracking@2"})) << "the last pose's frame";
    tracker.Forget("b");
    EXPECT_EQ(process(3), (std::vector<std::string>{"a:Tracking@3"}));
    // Forgetting gave up b's place in the order, so it now comes after a.
    tracker.Show("b", ahead);
    EXPECT_EQ(process(4), (std::vector<std::string>{"a:Tracking@4", "b:Tracking@4"}));

    // The corners of a 0.4 x 0.2 m picture 1 m ahead, facing the camera, top edge up.
    const auto& corners = tracker.Observations()[0].corners;
    // The picture is 0.4 m by 0.4 * 20 / 40 = 0.2 m, so at 1 m its half sizes are 0.2 * f and 0.1
    // * f pixels about the centre (32, 24). With f = 24 / tan(30°), about 41.6, the top left lies
    // near (23.7, 19.8). Image y grows downward.
    float f = frame.intrinsics.fy;
    EXPECT_NEAR(corners[0].x, 32 - 0.2f * f, 1e-3f);  // top left
    EXPECT_NEAR(corners[0].y, 24 - 0.1f * f, 1e-3f);
    EXPECT_NEAR(corners[2].x, 32 + 0.2f * f, 1e-3f);  // bottom right
    EXPECT_NEAR(corners[2].y, 24 + 0.1f * f, 1e-3f);
    EXPECT_FLOAT_EQ(tracker.Observations()[0].sizeMetres.y, 0.2f);

    // Leaves a hidden and b in view when the library is replaced, so that the new one, which has
    // both names, may report b alone.
    tracker.Hide("a");
    process(5);
    auto next = tracker.CreateRuntimeLibrary();
    next->ScheduleAddImageWithValidationJob(Picture(40, 20), "a", 0.4f);
    next->ScheduleAddImageWithValidationJob(Picture(40, 20), "b", 0.4f);
    tracker.SetLibrary(next);
    EXPECT_TRUE(tracker.Observations().empty()) << "a new library forgets what was seen";
    Step();
    EXPECT_EQ(process(6), (std::vector<std::string>{"b:Tracking@6"})) << "what is in view is seen again";
    tracker.ResetTracking();
    tracker.Show("a", ahead);
    // a was hidden, not forgotten, so it has kept its place before b through the new library and
    // the reset.
    EXPECT_EQ(process(7), (std::vector<std::string>{"a:Tracking@7", "b:Tracking@7"})) << "in the order shown";
}

}  // namespace
