// The content manager against the AR layer with a scripted tracker: registering targets, placing
// content on recognised images, the out-of-sight actions, the cooldown, anchoring, the app's pause
// and focus, and the faults of overlapping target sets, removal and content without a root
// TrackedObject.

#include "app/ar/ARContentManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/content/FlexibleContentDelivery.h"
#include "app/foundation/DI.h"
#include "app/scenes/SceneKit.h"
#include "app/startup/ContextManager.h"
#include "app/startup/InitManager.h"
#include "tests/app/ar/ARContentFixture.h"

namespace {

using Action = OutOfSightTrackingAction;

class ARContentManagerTest : public test::ARContentFixture {
protected:
    // Finds the scene object of a tracked image by its reference name, skipping empty references;
    // null when there is no such image yet.
    eng::SceneObject* ImageObject(const std::string& name) {
        for (const auto& ref : images->trackables())
            if (ref && ref->referenceImageName == name) return &ref->GetSceneObject();
        return nullptr;
    }
    int Lines(const std::string& text) { return log->Count(text); }
};

TEST_F(ARContentManagerTest, RegistersEveryTargetAndCallsBackOnceWhenAllJobsAreDone) {
    // Three outcomes in one list: a succeeds, b fails in its job and c has no picture to add.
    tracker->GetOptions().failures["b"] = eng::AddImageJobStatus::ErrorInvalidImage;
    auto a = Target("a");
    auto b = Target("b");
    auto c = Target("c");
    c->texture = nullptr;  // a picture that did not load
    content->SetImageTargets(std::vector{a, b, c}, [this] { ++registered; });
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{"[ARContentManager] adding target a",
                                                      "[ARContentManager] adding target b",
                                                      "[ARContentManager] adding target c"}));
    // All three names still wait here and the callback has not run, even though c can never
    // succeed: completion is reported in a later frame, not inside SetImageTargets.
    EXPECT_EQ(content->targetsToAdd, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(registered, 0);
    Run(4);
    EXPECT_EQ(registered, 1) << "failed images count as done";
    EXPECT_TRUE(content->targetsToAdd.empty());
    EXPECT_TRUE(log->Contains("[ARContentManager] image [a] creating completed with status Success"));
    EXPECT_TRUE(log->Contains("[ARContentManager] image [b] creating completed with status ErrorInvalidImage"));
    EXPECT_TRUE(log->Contains("[ARContentManager] image [c] creating completed with status ErrorInvalidImage"));
    // A failed image does not unregister its target, so all three remain.
    EXPECT_EQ(content->currentImageTargets.Count(), 3u);
    EXPECT_EQ(content->ContainsImage("a"), a.get());
    EXPECT_EQ(content->ContainsImage("d"), nullptr);
}

TEST_F(ARContentManagerTest, NoMutableLibraryOrNoTargetsNeverCallsBack) {
    // Two separate ways to get no callback: nothing to add, and a subsystem that cannot extend its
    // library. The second also registers no target and logs an error.
    Register({});
    EXPECT_EQ(registered, 0) << "an empty list never calls back";
    tracker->GetOptions().mutableLibraries = false;
    Register({Target("a")});
    EXPECT_EQ(registered, 0);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[ARContentManager] This subsystem doesn't support mutable libraries!!!"));
    EXPECT_EQ(content->currentImageTargets.Count(), 0u);
}

TEST_F(ARContentManagerTest, TheFirstRegisteredTargetOfANameOwnsItsImages) {
    // Two distinct objects with the same id. ContainsImage looks up by name and must settle on the
    // first, while ContentOf looks up by object, which shows that the second got nothing.
    auto first = Target("x");
    auto second = Target("x");
    Register({first, second});
    EXPECT_EQ(content->ContainsImage("x"), first.get());
    Show("x");
    Run(2);
    EXPECT_NE(ContentOf(*first), nullptr);
    EXPECT_EQ(ContentOf(*second), nullptr);
}

TEST_F(ARContentManagerTest, ContentIsPlacedOnTheImageAndShowsOnceItsPositionIsEstablished) {
    auto a = Target("a");
    Register({a});
    Show("a", {0, 0, 0});  // the image's pose is still the origin
    Run();
    // The instance exists and hangs under the image after one frame, although the image still sits
    // at the origin. Only its visuals wait, so placement and showing are checked separately.
    auto* placed = ContentOf(*a);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetSceneObject().Parent(), ImageObject("a"));
    EXPECT_EQ(placed->arCamera.Get(), camera);
    EXPECT_TRUE(log->Contains("Tracking image a"));
    EXPECT_TRUE(log->Contains("Adding image a due to ADDED event"));
    Run(3);
    EXPECT_FALSE(placed->rendererBase->ActiveSelf()) << "hidden until its position is established";
    // Moving the picture to its default place, 1 m ahead, gives the image a pose other than the
    // origin, and one frame is then enough to show the visuals.
    Show("a");
    Run();
    EXPECT_TRUE(placed->rendererBase->ActiveSelf());
    EXPECT_EQ(ContentOf(*a), placed) << "tracked frames keep the instance";
    // The image was updated in each of these frames, but the line belongs to a placement, so it
    // appears once.
    EXPECT_EQ(Lines("Tracking image a"), 1);
}

TEST_F(ARContentManagerTest, DiscardedContentIsPlacedAfreshWhenTheImageIsSeenAgain) {
    auto a = Target("a", Action::Discard);
    Register({a});
    Show("a");
    Run(2);
    // A Ref, not a raw pointer: it turns false once the object is destroyed, which the test checks
    // below.
    eng::Ref<TrackedObject> first = ContentOf(*a);
    ASSERT_TRUE(first);
    // Both steps are needed. Hide limits the tracking and LookAway takes the image out of view;
    // limited content that is still in view is kept under Discard.
    tracker->Hide("a");
    LookAway();
    Run();
    EXPECT_EQ(ContentOf(*a), nullptr);
    EXPECT_FALSE(first) << "destroyed";
    LookBack();
    Show("a");
    Run();
    ASSERT_NE(ContentOf(*a), nullptr);
    EXPECT_TRUE(log->Contains("Adding image a due to UPDATED event"));
    EXPECT_EQ(Lines("Tracking image a"), 2) << "one analytics event per placement";
}

TEST_F(ARContentManagerTest, LimitedContentStillInViewIsLeftAloneUnlessItsActionIsRaw) {
    struct Case {
        const char* id;
        Action action;
        float x;
        bool kept;
    };
    // The pictures stand 0.2 m apart at 1.5 m distance, so all four fit in view together. The
    // camera is never turned away, which leaves the action as the only difference between the
    // cases.
    const Case cases[] = {{"keep", Action::KeepTracking, -0.3f, true},
                          {"discard", Action::Discard, -0.1f, true},
                          {"cooldown", Action::Cooldown, 0.1f, true},
                          {"raw", Action::Raw, 0.3f, false}};
    std::vector<std::shared_ptr<ImageTargetInfo>> targets;
    for (const auto& c : cases) targets.push_back(Target(c.id, c.action));
    Register(targets);
    for (const auto& c : cases) Show(c.id, {c.x, 0, 1.5f});
    Run(2);
    std::vector<eng::Ref<TrackedObject>> placed;
    for (const auto& t : targets) placed.emplace_back(ContentOf(*t));
    // Limits the tracking without LookAway: the images are still in front of the camera.
    for (const auto& c : cases) tracker->Hide(c.id);
    Run(5);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(static_cast<bool>(placed[i]), cases[i].kept) << cases[i].id;
        if (cases[i].kept) {
            EXPECT_EQ(placed[i]->GetSceneObject().Parent(), ImageObject(cases[i].id)) << cases[i].id;
        }
    }
    // The cooldown target was limited for five frames but stayed in view, so no lost time was
    // noted and no hide message was logged.
    EXPECT_TRUE(content->timeTrackingGotLost.empty());
    EXPECT_EQ(Lines("HideUI null"), 0);
}

TEST_F(ARContentManagerTest, KeepTrackingFreezesAtTheLastWorldPoseAndSnapsBackOnTheImage) {
    auto k = Target("k", Action::KeepTracking);
    Register({k});
    Show("k");
    Run(2);
    TrackedObject* placed = ContentOf(*k);
    ASSERT_NE(placed, nullptr);
    // Taken while the image is tracked, as the pose the content must hold after it moves to
    // another parent.
    const eng::Vector3 seenAt = placed->GetSceneObject().GetTransform().Position();
    tracker->Hide("k");
    LookAway();
    Run(4);
    EXPECT_EQ(ContentOf(*k), placed);
    EXPECT_EQ(placed->GetSceneObject().Parent(), trackablesObject) << "frozen under the image's parent";
    EXPECT_LT(eng::Vector3::Distance(placed->GetSceneObject().GetTransform().Position(), seenAt), 1e-5f);
    // One line for each of the four frames, unlike cooldown content, which logs its hiding once
    // per loss.
    EXPECT_EQ(Lines("HideUI null"), 4) << "every limited frame out of view";

    LookBack();
    // A different place from before, so the check below can tell following the image from staying
    // at the frozen pose.
    Show("k", {0.2f, 0, 1.5f});
    Run();
    EXPECT_EQ(ContentOf(*k), placed);
    EXPECT_EQ(placed->GetSceneObject().Parent(), ImageObject("k"));
    EXPECT_EQ(placed->GetSceneObject().GetTransform().localPosition, eng::Vector3::Zero);
    EXPECT_LT(eng::Vector3::Distance(placed->GetSceneObject().GetTransform().Position(), {0.2f, 0, 1.5f}), 1e-5f);
}

TEST_F(ARContentManagerTest, CooldownKeepsTheContentWhenSeenAgainInTimeAndDestroysItAtElevenSeconds) {
    auto c = Target("c", Action::Cooldown, 10);
    Register({c});
    Show("c");
    Run(2);
    TrackedObject* placed = ContentOf(*c);
    ASSERT_NE(placed, nullptr);
    tracker->Hide("c");
    LookAway();
    // The first frame out of view notes the lost time and starts the timer.
    Run();
    EXPECT_EQ(Lines("HideUI null"), 1);
    ASSERT_EQ(content->timeTrackingGotLost.size(), 1u);
    EXPECT_TRUE(content->CooldownRunning());
    // 288 frames, still inside the 10 s cooldown.
    RunSeconds(9);
    EXPECT_EQ(ContentOf(*c), placed);
    EXPECT_EQ(Lines("HideUI null"), 1) << "hidden once, not on every limited frame";

    LookBack();
    Show("c");
    Run();
    EXPECT_EQ(ContentOf(*c), placed) << "seen again in time: the same content";
    EXPECT_TRUE(log->Contains("Show UI null"));
    // Being seen again clears the lost time, so the next loss starts counting from zero.
    EXPECT_TRUE(content->timeTrackingGotLost.empty());
    EXPECT_FALSE(content->CooldownRunning());

    // Lost at t0 (with frames of 1/32 s the expiry test runs each whole second after t0).
    tracker->Hide("c");
    LookAway();
    Run();
    RunSeconds(10);
    EXPECT_EQ(ContentOf(*c), placed) << "10 s is not more than the cooldown";
    // The loss is 320 frames old here, exactly 10 s, which does not exceed the cooldown. 31 more
    // frames make 351, just short of the next whole-second test; the single frame after that makes
    // 352, or 11 s, and the content goes.
    Run(31);
    EXPECT_EQ(ContentOf(*c), placed);
    Run();
    EXPECT_EQ(ContentOf(*c), nullptr) << "gone at t0 + 11";
    EXPECT_TRUE(log->Contains("Cooldown c (ImageTargetInfo) 11 10"));
    EXPECT_FALSE(content->CooldownRunning()) << "the table is empty: the timer stops";
    EXPECT_EQ(engine->Sequences().RunningCount(content), 0u);
}

TEST_F(ARContentManagerTest, OneCooldownTimerForAnyNumberOfLossesAndNoneOnceTheTableIsEmpty) {
    auto c1 = Target("c1", Action::Cooldown);
    auto c2 = Target("c2", Action::Cooldown);
    Register({c1, c2});
    Show("c1", {-0.2f, 0, 1});
    Show("c2", {0.2f, 0, 1});
    Run(2);
    // Repeated losses would show timers piling up if each loss started one of its own or a
    // finished one were left running.
    for (int round = 0; round < 5; ++round) {
        tracker->Hide("c1");
        tracker->Hide("c2");
        LookAway();
        // 40 frames are 1.25 s: long enough for the timer to pass a whole second, yet far below
        // the 10 s cooldown, so both contents survive all five rounds.
        Run(40);
        EXPECT_TRUE(content->CooldownRunning());
        EXPECT_EQ(engine->Sequences().RunningCount(content), 1u) << "round " << round;
        LookBack();
        // Only c1 returns at first: the shared timer has to go on while any lost target remains,
        // and stop when c2 is back too.
        Show("c1", {-0.2f, 0, 1});
        Run();
        EXPECT_TRUE(content->CooldownRunning()) << "c2 still waits";
        Show("c2", {0.2f, 0, 1});
        Run();
        EXPECT_FALSE(content->CooldownRunning());
        EXPECT_EQ(engine->Sequences().RunningCount(content), 0u) << "round " << round;
    }
    EXPECT_NE(ContentOf(*c1), nullptr);
    EXPECT_NE(ContentOf(*c2), nullptr);
}

TEST_F(ARContentManagerTest, RemovalForgetsTheLostTimeSoFreshContentGetsItsWholeCooldown) {
    auto c = Target("c", Action::Cooldown, 10);
    Register({c});
    Show("c");
    Run(2);
    tracker->Hide("c");
    LookAway();
    Run();
    ASSERT_EQ(content->timeTrackingGotLost.size(), 1u);
    // Removes the content while its cooldown runs; the lost time has to go with it, or it would
    // count against the next instance.
    content->RemoveImage(*c);
    EXPECT_TRUE(content->timeTrackingGotLost.empty());
    EXPECT_FALSE(content->CooldownRunning());

    LookBack();
    Show("c");
    Run(2);
    // With the frames around it, this puts the second loss 99 frames, a little over 3 s, after the
    // first.
    RunSeconds(3);
    TrackedObject* fresh = ContentOf(*c);
    ASSERT_NE(fresh, nullptr);
    tracker->Hide("c");
    LookAway();
    Run();
    // 9.5 s after the new loss is more than 12 s after the old one, so the content survives only
    // if the old time was forgotten. Two more seconds make 11.5 s, past the expiry at 11 s.
    RunSeconds(9.5);
    EXPECT_EQ(ContentOf(*c), fresh) << "a stale lost time would have expired it after 8 s";
    RunSeconds(2);
    EXPECT_EQ(ContentOf(*c), nullptr);
}

TEST_F(ARContentManagerTest, CooldownContentIsAnchoredToThePlaneBehindItUntilTheImageIsTrackedAgain) {
    // A 2 by 2 plane 5 cm behind the pictures at z = 1 and turned the same way, so the content has
    // something to be anchored to.
    feed->planes = {{"wall", eng::Pose{{0, 0, 1.05f}, eng::Quaternion::Euler(-90, 0, 0)}, {2, 2}}};
    auto c = Target("c", Action::Cooldown);
    auto d = Target("d", Action::Discard);
    Register({c, d});
    Show("c");
    Show("d", {0.3f, 0, 1});
    // Exactly one frame: the content is anchored when it is placed, and the next tracked frame
    // already puts it back on its image.
    Run();
    TrackedObject* placed = ContentOf(*c);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(log->Contains("Created initial anchor for c"));
    EXPECT_FALSE(log->Contains("Created initial anchor for d")) << "only cooldown content is anchored";
    ASSERT_EQ(content->anchoredObjects.size(), 1u);
    // Copied out of the table so that the anchor's destruction can still be seen after its entry
    // is erased.
    eng::Ref<eng::ARAnchor> anchor = content->anchoredObjects.begin()->second;
    ASSERT_TRUE(anchor);
    EXPECT_EQ(placed->GetSceneObject().Parent(), &anchor->GetSceneObject());
    EXPECT_EQ(placed->GetSceneObject().GetTransform().localPosition, eng::Vector3::Zero);

    Run();  // tracked again: back on the image, the anchor goes
    EXPECT_EQ(placed->GetSceneObject().Parent(), ImageObject("c"));
    EXPECT_TRUE(content->anchoredObjects.empty());
    EXPECT_FALSE(anchor);
}

TEST_F(ARContentManagerTest, RemovingTheTargetsDestroysTheirAnchorsToo) {
    feed->planes = {{"wall", eng::Pose{{0, 0, 1.05f}, eng::Quaternion::Euler(-90, 0, 0)}, {2, 2}}};
    auto c = Target("c", Action::Cooldown);
    Register({c});
    Show("c");
    // A single frame leaves the content anchored; a second one would remove the anchor before
    // RemoveImageTargets could be tested on it.
    Run();
    ASSERT_EQ(content->anchoredObjects.size(), 1u);
    eng::Ref<eng::ARAnchor> anchor = content->anchoredObjects.begin()->second;
    eng::Ref<TrackedObject> placed = ContentOf(*c);
    content->RemoveImageTargets();
    Run();
    EXPECT_FALSE(anchor);
    EXPECT_FALSE(placed);
    EXPECT_TRUE(content->anchoredObjects.empty());
    EXPECT_EQ(content->currentImageTargets.Count(), 0u);
}

TEST_F(ARContentManagerTest, SettingTargetsAgainDestroysTheContentAndRegistersTheNewList) {
    auto a = Target("a");
    Register({a});
    Show("a");
    Run(2);
    eng::Ref<TrackedObject> first = ContentOf(*a);
    ASSERT_TRUE(first);
    // The same id in a new object: the old target and its content must go, and the name must now
    // lead to this one.
    auto again = Target("a");
    Register({again});
    EXPECT_FALSE(first);
    EXPECT_EQ(content->ContainsImage("a"), again.get());
    EXPECT_EQ(content->currentImageTargets.Count(), 1u);
    EXPECT_EQ(registered, 2);
    // The picture was never hidden, so no second Show is needed for the new target to get its
    // content.
    Run(2);
    EXPECT_NE(ContentOf(*again), nullptr) << "the new library finds the picture again";
}

TEST_F(ARContentManagerTest, AnOverlappingTargetSetIsNotEmptiedOrCalledBackByTheOlderJobs) {
    // The download hands the targets over, and the AR manager hands the same ids over again a
    // second later, while the first jobs are still running.
    tracker->GetOptions().jobFrames = 4;
    int older = 0, newer = 0;
    content->SetImageTargets(std::vector{Target("a"), Target("b")}, [&] { ++older; });
    auto olderLibrary = images->referenceLibrary();  // kept: its jobs finish after it was replaced
    // Two of the four job frames pass, so the first set is still being added when the second
    // replaces it.
    Run(2);
    content->SetImageTargets(std::vector{Target("a"), Target("b")}, [&] { ++newer; });
    // Five frames after the first call its jobs are through, while those of the second call have
    // had only three of their four frames.
    Run(3);
    EXPECT_EQ(olderLibrary->Count(), 2) << "the older jobs are done";
    EXPECT_EQ(content->targetsToAdd, (std::vector<std::string>{"a", "b"})) << "and left the newer list alone";
    EXPECT_EQ(newer, 0);
    EXPECT_EQ(older, 0);
    // The newer jobs finish. Only their callback runs; the replaced set's callback stays uncalled
    // for good.
    Run(6);
    EXPECT_EQ(newer, 1);
    EXPECT_EQ(older, 0);
    EXPECT_TRUE(content->targetsToAdd.empty());
    // Two jobs added a picture named a, but the one for the replaced library must not log a
    // completion.
    EXPECT_EQ(Lines("[ARContentManager] image [a] creating completed with status Success"), 1);
    EXPECT_EQ(engine->Sequences().RunningCount(content), 0u) << "no job waits on a replaced library";
}

TEST_F(ARContentManagerTest, ATemplateWithoutTrackedObjectIsDestroyedReportedOnceAndSkipped) {
    auto bare = Target("bare", Action::Discard, 10, "exhibits/Bare");
    Register({bare});
    Show("bare");
    // Ten frames with the picture in view would expose a retry on each frame as repeated errors,
    // log lines or leftover instances.
    Run(10);
    EXPECT_EQ(ContentOf(*bare), nullptr);
    EXPECT_EQ(ImageObject("bare")->ChildCount(), 0u) << "no instance is left behind";
    EXPECT_EQ(log->Texts(eng::LogLevel::Error),
              (std::vector<std::string>{"[ARContentManager] The content of the target bare must carry a TrackedObject "
                                        "on its root object; the target is skipped"}));
    EXPECT_EQ(Lines("Tracking image bare"), 1) << "one placement attempt, one analytics event";

    // The skip belongs to the old target object. This new one with the same id is tried afresh,
    // fails the same way and brings the error count to 2.
    Register({Target("bare", Action::Discard, 10, "exhibits/Bare")});
    Run(3);
    EXPECT_EQ(log->Texts(eng::LogLevel::Error).size(), 2u) << "a new target set tries once more";
}

TEST_F(ARContentManagerTest, PausingDestroysTheContentAndEventsWithinASecondOfResumingAreIgnored) {
    auto a = Target("a");
    Register({a});
    Show("a");
    Run(2);
    eng::Ref<TrackedObject> placed = ContentOf(*a);
    ASSERT_TRUE(placed);
    // The content goes within this call: no frame is run before the checks that follow.
    engine->SetApplicationPause(true);
    EXPECT_TRUE(log->Contains("Application paused"));
    EXPECT_TRUE(log->Contains("Remove a"));
    EXPECT_EQ(ContentOf(*a), nullptr);
    EXPECT_TRUE(content->isScanningTemporarilyUnavailable);
    for (const auto& ref : images->trackables()) EXPECT_TRUE(ref->destroyOnRemoval);
    Run(10);
    EXPECT_EQ(ContentOf(*a), nullptr) << "paused: no events";
    engine->SetApplicationPause(false);
    EXPECT_TRUE(log->Contains("Application runs"));
    // 30 frames are about 0.94 s, still inside the ignored second; the four after them make about
    // 1.06 s and let the events through.
    Run(30);
    EXPECT_EQ(ContentOf(*a), nullptr) << "within a second of resuming";
    Run(4);
    EXPECT_FALSE(content->isScanningTemporarilyUnavailable);
    EXPECT_NE(ContentOf(*a), nullptr);
}

TEST_F(ARContentManagerTest, ScanningSwitchedOffByTheOverlaysIgnoresTheEvents) {
    auto a = Target("a");
    Register({a});
    // An overlay that stops scanning while it is visible, shown by the context manager.
    auto& ui = scene->CreateRoot("Overlays");
    ui.SetActive(false);
    auto& page = SceneKit::AddPage(ui, "Settings");
    auto& provider = ui.Add<ContextManagerReferenceProvider>();
    provider.contextUIs.push_back(UIContext{UIContextType::Settings, &page, false, false});
    DI::AddToRegistry(provider);
    auto& contexts = ui.Add<ContextManager>();
    ui.SetActive(true);
    contexts.Show(UIContextType::Settings);
    // The picture comes into view while scanning is off and stays there, so hiding the overlay
    // must be enough to get it placed, without a new Show.
    Show("a");
    Run(3);
    EXPECT_EQ(ContentOf(*a), nullptr);
    contexts.Hide(UIContextType::Settings);
    Run();
    EXPECT_NE(ContentOf(*a), nullptr);
}

TEST_F(ARContentManagerTest, RegainingFocusWithoutTheLocalServerLeavesForTheMap) {
    auto& services = scene->CreateRoot("Services");
    services.SetActive(false);
    auto& init = services.Add<InitManager>();
    init.SetEnabled(false);  // its start sequence is not under test
    auto& delivery = services.Add<FlexibleContentDelivery>();
    services.SetActive(true);
    content->FlexibleContentDelivery = &delivery;

    delivery.checkLocalContentServer = false;  // nobody expects a local server: nothing happens
    engine->SetApplicationFocus(true);
    EXPECT_FALSE(init.isMainClosing);
    delivery.checkLocalContentServer = true;  // no address of a local server: it is unavailable
    // Focus is dropped first so that it can be regained; losing it must not close the scene, even
    // with the local server check on.
    engine->SetApplicationFocus(false);
    EXPECT_FALSE(init.isMainClosing);
    engine->SetApplicationFocus(true);
    EXPECT_TRUE(init.isMainClosing);
}

TEST_F(ARContentManagerTest, AddedImagesGetContentInAnyTrackingState) {
    auto a = Target("a");
    Register({a});
    // The tracked image is built by hand and not through the tracker, so that it can arrive in the
    // added list while its state is Limited.
    auto& imageObject = trackablesObject->CreateChild("a");
    auto& image = imageObject.Add<eng::ARTrackedImage>();
    image.referenceImageName = "a";
    image.trackingState = eng::TrackingState::Limited;
    eng::ARTrackedImagesChangedEventArgs args;
    args.added.emplace_back(image);
    // The handler is called directly, so its effect is visible without running a frame.
    content->OnImagesChanged(args);
    ASSERT_NE(ContentOf(*a), nullptr);
    EXPECT_EQ(ContentOf(*a)->GetSceneObject().Parent(), &imageObject);
    EXPECT_TRUE(log->Contains("Adding image a due to ADDED event"));

    // The arguments are reused, so the added list is emptied first; otherwise the same event would
    // both add and remove the image.
    args.added.clear();
    args.removed.emplace_back(image);
    content->OnImagesChanged(args);
    EXPECT_EQ(ContentOf(*a), nullptr) << "a removed image takes its content";
    EXPECT_EQ(content->currentImageTargets.Count(), 1u) << "the target stays registered";
}

TEST_F(ARContentManagerTest, PartialTargetPartsAreLearntAndFedWithTheirTrackedImages) {
    Register({Target("a")});
    auto& wall = scene->CreateRoot("Wall");
    wall.SetActive(false);
    auto& shown = wall.CreateChild("Content");
    auto picture = std::make_shared<eng::Image>(64, 32, eng::PixelFormat::Rgba32);
    // Collected in the order left, right; the checks at the end rely on index 1 being the right
    // part.
    std::vector<eng::Ref<PartialTargetPart>> parts;
    for (const char* id : {"wall:left", "wall:right"}) {
        auto& part = wall.CreateChild(id).Add<PartialTargetPart>();
        part.targetID = id;
        part.Size = 0.5f;
        part.Image = picture;
        parts.emplace_back(part);
    }
    auto& target = wall.Add<PartialTarget>();
    target.Parts = parts;
    target.Content = &shown;
    // The part size is scaled by this width: 0.5 times 2 gives the size 1 in the log line below.
    target.Width = 2;
    wall.SetActive(true);

    content->AddPartialTarget(target);
    EXPECT_TRUE(log->Contains("[ARContentManager] Adding partial target Wall"));
    EXPECT_TRUE(log->Contains("[ARContentManager] Adding partial target part wall:left with size 1"));
    Run(3);
    EXPECT_TRUE(log->Contains("[ARContentManager] image [wall:right] creating completed with status Success"));
    EXPECT_EQ(content->runtimePartialTargets.size(), 2u);
    // Adding the partial target hides its content until a part is tracked.
    EXPECT_FALSE(shown.ActiveSelf());
    // Only the right part is shown: one tracked part is enough to bring up the shared content, and
    // the left one must keep the state None.
    Show("wall:right", {0.4f, 0, 1.5f});
    Run(2);
    EXPECT_EQ(parts[1]->State(), eng::TrackingState::Tracking);
    EXPECT_EQ(parts[1]->GetSceneObject().Parent(), ImageObject("wall:right"));
    EXPECT_TRUE(shown.ActiveSelf());
    EXPECT_EQ(parts[0]->State(), eng::TrackingState::None);
    EXPECT_EQ(content->currentImageTargets.Count(), 1u) << "parts are not targets";
}

}  // namespace
