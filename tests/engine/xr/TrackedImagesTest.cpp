// ARTrackedImageManager: trackables from the backend's observations, their changes and poses.

#include "engine/xr/ARTrackedImageManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::Pose;
using eng::Quaternion;
using eng::Vector3;

// Turns a list of an event into texts that can be compared whole, so a failure shows names and
// states. A reference whose trackable was destroyed reads "(gone)" and is not followed.
std::vector<std::string> Describe(const std::vector<eng::Ref<eng::ARTrackedImage>>& list) {
    std::vector<std::string> out;
    for (auto& ref : list)
        out.push_back(ref ? ref->referenceImageName + ":" + std::string(eng::Name(ref->trackingState)) : "(gone)");
    return out;
}

void ExpectNear(const Pose& actual, const Pose& expected, const char* what) {
    EXPECT_LT(Vector3::Distance(actual.position, expected.position), 1e-4f) << what;
    EXPECT_LT(Quaternion::Angle(actual.rotation, expected.rotation), 0.01f) << what;
}

Pose WorldPose(const eng::SceneObject& object) {
    return {object.GetTransform().Position(), object.GetTransform().Rotation()};
}

// Listens to the manager's event from before the test body runs and collects what it reports,
// while the tests move pictures through the scripted tracker and run frames.
class TrackedImagesTest : public test::XrFixture {
protected:
    TrackedImagesTest() {
        images->trackedImagesChanged.Add([this](const eng::ARTrackedImagesChangedEventArgs& e) {
            // Appends and does not replace: the lists hold everything since the last Clear, even
            // if several events came.
            auto add = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
                to.insert(to.end(), from.begin(), from.end());
            };
            add(added, Describe(e.added));
            add(updated, Describe(e.updated));
            add(removed, Describe(e.removed));
        });
    }
    void Clear() {
        added.clear();
        updated.clear();
        removed.clear();
    }
    // Null when no live trackable has the name. It searches the current trackables, so an object
    // whose trackable was removed can no longer be found this way.
    eng::SceneObject* ObjectOf(const std::string& name) const {
        for (auto& ref : images->trackables())
            if (ref && ref->referenceImageName == name) return &ref->GetSceneObject();
        return nullptr;
    }

    std::vector<std::string> added, updated, removed;
    // One metre in front of the camera and turned to face it.
    const Pose ahead{{0, 0, 1}, Quaternion::Euler(-90, 0, 0)};
};

TEST_F(TrackedImagesTest, AddedOnceThenUpdatedEveryFrameAndRemovedWhenTheLibraryIsReplaced) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> added, updated, removed;
    };
    // A script, not a set of separate cases: each step starts from the state the one before left.
    // A forgotten picture stays a trackable, in state None. When the library is replaced, both old
    // trackables are removed, and a, still in view, is added anew in the same step, whereas b was
    // forgotten and does not return.
    const std::vector<Step> steps = {
        {"library set, nothing seen",
         [&] {
             LibraryOf({"a", "b", "c"});
         },
         {},
         {},
         {}},
        {"a seen", [&] { tracker->Show("a", ahead); }, {"a:Tracking"}, {}, {}},
        {"b seen", [&] { tracker->Show("b", ahead); }, {"b:Tracking"}, {"a:Tracking"}, {}},
        {"a out of sight", [&] { tracker->Hide("a"); }, {}, {"a:Limited", "b:Tracking"}, {}},
        {"nothing new", [] {}, {}, {"a:Limited", "b:Tracking"}, {}},
        {"a picture of no library", [&] { tracker->Show("stranger", ahead); }, {}, {"a:Limited", "b:Tracking"}, {}},
        {"a seen again", [&] { tracker->Show("a", ahead); }, {}, {"a:Tracking", "b:Tracking"}, {}},
        {"the tracker forgets b", [&] { tracker->Forget("b"); }, {}, {"a:Tracking", "b:None"}, {}},
        {"library replaced",
         [&] {
             LibraryOf({"a", "c"});
         },
         {"a:Tracking"},
         {},
         {"a:None", "b:None"}},
        {"b is in view but not in the library", [&] { tracker->Show("b", ahead); }, {}, {"a:Tracking"}, {}},
        {"c seen", [&] { tracker->Show("c", ahead); }, {"c:Tracking"}, {"a:Tracking"}, {}},
    };
    for (auto& step : steps) {
        // Before the action, because replacing the library may raise the removal event by itself,
        // ahead of the next frame.
        Clear();
        step.act();
        // A single frame: each further one would add another round of updates to the lists.
        Frames();
        EXPECT_EQ(added, step.added) << step.what;
        EXPECT_EQ(updated, step.updated) << step.what;
        EXPECT_EQ(removed, step.removed) << step.what;
    }
    ASSERT_EQ(images->trackables().size(), 2u);
    EXPECT_EQ(images->trackables()[0]->referenceImageName, "a");
    EXPECT_EQ(images->GetTrackable(images->trackables()[1]->trackableId), images->trackables()[1].Get());
    // Identifiers grow in the order of adding: this a was added with the new library and c after
    // it.
    EXPECT_LT(images->trackables()[0]->trackableId, images->trackables()[1]->trackableId);
}

TEST_F(TrackedImagesTest, ReplacingTheLibraryDestroysOnlyTrackablesThatAskForIt) {
    auto& parent = trackablesObject->CreateChild("Images");
    // Set before anything is seen, so that the trackables' objects are created beneath it.
    images->trackablesParent = &parent;
    LibraryOf({"keep", "drop", "marked"}, 0.4f);
    tracker->Show("keep", ahead);
    tracker->Show("drop", ahead);
    tracker->Show("marked", ahead);
    Frames();
    ASSERT_EQ(images->trackables().size(), 3u);
    EXPECT_EQ(ObjectOf("keep")->Parent(), &parent);
    EXPECT_FLOAT_EQ(images->trackables()[0]->size.x, 0.4f);
    EXPECT_FLOAT_EQ(images->trackables()[0]->size.y, 0.2f) << "the pictures are 64 x 32 pixels";
    ObjectOf("keep")->CreateChild("content");
    // Three ways out: "keep" opts out of the destroy, "drop" has the default and goes, and
    // "marked" opts out here but is changed back by the handler during the removal.
    ObjectOf("keep")->GetComponent<eng::ARTrackedImage>()->destroyOnRemoval = false;
    ObjectOf("marked")->GetComponent<eng::ARTrackedImage>()->destroyOnRemoval = false;
    // Fetched now because the trackables are empty once the library is replaced. These references
    // turn false when their object is destroyed, which the checks below rely on.
    eng::Ref<eng::SceneObject> keep = ObjectOf("keep"), drop = ObjectOf("drop"), marked = ObjectOf("marked");

    bool aliveDuringEvent = false;
    images->trackedImagesChanged.Add([&](const eng::ARTrackedImagesChangedEventArgs& e) {
        // Written anew by each event, so it is checked before the next frame can raise another one
        // without removals.
        aliveDuringEvent = !e.removed.empty() && keep && drop && marked;
        for (auto& ref : e.removed)
            if (ref->referenceImageName == "marked") ref->destroyOnRemoval = true;  // as a pause handler does
    });
    LibraryOf({"other"});
    EXPECT_TRUE(images->trackables().empty());
    EXPECT_TRUE(aliveDuringEvent);
    // The destroy takes effect in this frame; until then the objects still exist.
    Frames();
    EXPECT_TRUE(keep) << "destroyOnRemoval false keeps the object";
    EXPECT_NE(keep->FindChild("content"), nullptr);
    EXPECT_FALSE(drop);
    EXPECT_FALSE(marked) << "a handler of the removal may still ask for the destroy";
    // What is left is "keep". The new library's picture is not in view and adds no object.
    EXPECT_EQ(parent.ChildCount(), 1u);
}

TEST_F(TrackedImagesTest, WorldPoseIsTheCameraPoseOfTheObservedFrameTimesThePoseInTheCamera) {
    // The camera walks along x and turns about y.
    feed->poseAt = [](double t) {
        return Pose{{static_cast<float>(t), 1.6f, 0.5f}, Quaternion::Euler(10, static_cast<float>(t) * 45, 0)};
    };
    // The pose in the camera is at an angle and off centre, so a product in the wrong order or a
    // dropped rotation would give another world pose.
    LibraryOf({"a"});
    Pose inCamera{{0.1f, -0.2f, 1.5f}, Quaternion::Euler(-80, 5, 0)};
    tracker->Show("a", inCamera);
    Frames(10);
    auto* object = ObjectOf("a");
    ASSERT_NE(object, nullptr);
    // Read after the frames have run, so it is the camera pose at the session time of the last
    // one.
    Pose cameraPose = feed->poseAt(eng::XrSystem::Get().SessionTime());
    ExpectNear(WorldPose(*object), cameraPose * inCamera, "tracked: the current camera");
    ExpectNear(WorldPose(*cameraObject), cameraPose, "the camera object");

    tracker->Hide("a");
    Frames();
    // Uses the camera pose taken before the picture was hidden, the last one it was tracked with.
    Pose lastSeen = cameraPose * inCamera;
    Frames(100);  // well past the frames whose poses are kept
    EXPECT_EQ(images->trackables()[0]->trackingState, eng::TrackingState::Limited);
    ExpectNear(WorldPose(*object), lastSeen, "limited: where it was last seen, though the camera moved");
}

// Reports what the scripted tracker saw two frames earlier, as a tracker on a worker does.
class LateTracker final : public eng::ImageTrackerBackend {
public:
    // Shares the fixture's scripted tracker, so what a test shows there arrives here, only later.
    explicit LateTracker(std::shared_ptr<eng::ScriptedImageTracker> innerIn) : inner(std::move(innerIn)) {}
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> CreateRuntimeLibrary() override {
        return inner->CreateRuntimeLibrary();
    }
    void SetLibrary(std::shared_ptr<eng::RuntimeReferenceImageLibrary> library) override {
        inner->SetLibrary(std::move(library));
        // Observations still waiting belong to the old library and must not appear under the new
        // one.
        queue.clear();
        current.clear();
    }
    std::shared_ptr<eng::RuntimeReferenceImageLibrary> Library() const override { return inner->Library(); }
    void ProcessFrame(const eng::CameraFrame& frame) override {
        inner->ProcessFrame(frame);
        // Stored as a copy, since the inner tracker hands out a reference to a list that its next
        // frame changes.
        queue.push_back(inner->Observations());
        // With three lists waiting, the front one is two frames old: after frames 5, 6 and 7, that
        // of frame 5 becomes current and 6 and 7 stay. The first two frames report nothing.
        if (queue.size() > 2) {
            current = queue.front();
            queue.pop_front();
        }
    }
    const std::vector<eng::ImageObservation>& Observations() const override { return current; }
    void ResetTracking() override { inner->ResetTracking(); }

private:
    std::shared_ptr<eng::ScriptedImageTracker> inner;
    std::deque<std::vector<eng::ImageObservation>> queue;
    std::vector<eng::ImageObservation> current;
};

TEST_F(TrackedImagesTest, AnObservationOfAnEarlierFrameIsComposedWithThatFramesCamera) {
    // The feed runs at 64 frames a second, so the camera moves one whole unit per frame. Using the
    // camera of a neighbouring frame would miss by 1, far beyond the tolerance.
    feed->poseAt = [](double t) { return Pose{{static_cast<float>(t * 64), 0, 0}, Quaternion::Euler(0, 30, 0)}; };
    eng::XrSystem::Get().SetImageTracker(std::make_shared<LateTracker>(tracker));
    LibraryOf({"a"});
    tracker->Show("a", ahead);
    // Enough frames for the picture to be seen and then to pass through the delay of two.
    Frames(6);
    ASSERT_EQ(images->trackables().size(), 1u);
    std::uint64_t index = eng::XrSystem::Get().CurrentFrame()->index;
    // The time of the frame the observation was made in. The index is unsigned and must be at
    // least 2 here.
    Pose thatFrame = feed->poseAt(static_cast<double>(index - 2) / 64);
    ExpectNear(WorldPose(images->trackables()[0]->GetSceneObject()), thatFrame * ahead, "two frames late");
}

TEST_F(TrackedImagesTest, ATrackableWhoseObjectTheAppDestroyedIsAddedAnewWhenSeen) {
    LibraryOf({"a"});
    tracker->Show("a", ahead);
    Frames();
    auto firstId = images->trackables().at(0)->trackableId;
    eng::Destroy(images->trackables()[0]->GetSceneObject());
    Frames();  // destroyed at the end of this frame
    // Drops the events of the frames so far, so that `added` holds just the return of the picture.
    Clear();
    Frames();
    EXPECT_EQ(added, (std::vector<std::string>{"a:Tracking"}));
    ASSERT_EQ(images->trackables().size(), 1u);
    // The new trackable gets an identifier of its own; that of the destroyed one is not used
    // again.
    EXPECT_NE(images->trackables()[0]->trackableId, firstId);
}

}  // namespace
