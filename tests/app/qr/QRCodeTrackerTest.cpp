/*
 * Runs the tracker against printed codes hung in the rig's camera feed and follows it from
 * searching through stabilizing to registered and back. The constructor turns the tracker's
 * callbacks into short strings in one list, so that a test can check which events came and in what
 * order. The tests hang or hide posters, let the rig run for a bounded time, then read the
 * tracker's state, the list or the log.
 */
#include "app/qr/QRCodeTracker.h"

#include <gtest/gtest.h>

#include "tests/app/qr/TrackerRig.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using QRHarbor::Pose;
using QRHarbor::QRCodeTracker;
using QRHarbor::QRTrackingState;
using test::QrCameraFeed;
using test::QrSymbol;

// The single-code tracker on the AR camera's object, filming the rig's printed codes.
class QRCodeTrackerTest : public test::TrackerRig {
protected:
    QRCodeTrackerTest() {
        old = &cameraObject->AddComponent<QRCodeTracker>();
        // Ten rounds fit in a second, so a test can count rounds by time.
        old->stabilizeScanInterval = 0.1f;
        old->codeWidth = 0.15f;  // the whole screen is scanned, at a third of its resolution
        old->onCodeDetected.Add([this](const std::string& c) { events.push_back("detected " + c); });
        old->onCodeRegistered.Add([this](const std::string& c, eng::SceneObject* o) {
            events.push_back("registered " + c);
            object = o;
        });
        // The pose itself is dropped here; the tests read it from AcceptedPose().
        old->onPoseRegistered.Add([this](const std::string& c, const Pose&) { events.push_back("pose " + c); });
        old->onCodeLost.Add([this] { events.push_back("lost"); });
        old->onStabilizeFailure.Add([this](const std::string& c) { events.push_back("failure " + c); });
    }
    // The turns are multiplied on the right, so they are about the code's own axes: Code(10) lies
    // where Code() does, turned by ten degrees.
    static Pose Code(float roll = 0) {
        Pose p = QrCameraFeed::Facing({}, 0.4f);
        p.rotation = p.rotation * Quaternion::AngleAxis(roll, Vector3::Up) * Quaternion::AngleAxis(20, Vector3::Right);
        return p;
    }

    QRCodeTracker* old = nullptr;
    std::vector<std::string> events;
    // Reads as false once the object is destroyed, which is how the tests see the removal.
    eng::Ref<eng::SceneObject> object;
};

TEST_F(QRCodeTrackerTest, ACodeIsDetectedStabilizedRegisteredAndLost) {
    const Pose truth = Code();
    const int poster = qrFeed->Hang(QrSymbol::Encode("exhibit/H8", 2), truth, 0.15f);
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Registered; }, 4))
        << testing::PrintToString(events) << " precision " << old->LastPrecision() << " " << testing::PrintToString(log->Texts());
    // The whole list is compared, so a repeated or extra event fails as well as a wrong order.
    EXPECT_EQ(events, (std::vector<std::string>{"detected exhibit/H8", "registered exhibit/H8", "pose exhibit/H8"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Code found exhibit/H8"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Parent(), cameraObject->Parent());  // beside the tracker
    EXPECT_FLOAT_EQ(object->GetTransform().localScale.x, 0.15f);
    RunSeconds(2);
    // The object has eased onto the accepted pose, which is near the truth.
    EXPECT_LT(Vector3::Distance(old->AcceptedPose().position, truth.position), 0.01f);
    EXPECT_LT(Vector3::Distance(object->GetTransform().Position(), old->AcceptedPose().position), 0.002f);
    EXPECT_LT(old->LastPrecision(), old->requiredPrecision);

    qrFeed->SetHidden(poster, true);
    // Still registered after 4.5 s and lost within 1.5 more: the wait for a hidden code must end
    // between 4.5 and 6 s.
    RunSeconds(4.5);
    EXPECT_EQ(old->trackingState, QRTrackingState::Registered);
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Searching; }, 1.5));
    EXPECT_EQ(events.back(), "lost");
    Run(1);
    EXPECT_FALSE(object);
}

TEST_F(QRCodeTrackerTest, AnotherCodeWhileRegisteredUnregistersAtOnce) {
    const int first = qrFeed->Hang(QrSymbol::Encode("exhibit/H8", 2), Code(), 0.15f);
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Registered; }, 4));
    // Kept apart because the second registration overwrites object.
    const auto firstObject = object;
    qrFeed->SetHidden(first, true);
    qrFeed->Hang(QrSymbol::Encode("exhibit/P7", 2), Code(10), 0.15f);
    // The limit of 1 is far below the 4.5 s that a hidden code stays registered, so the change
    // must come from reading the other code.
    ASSERT_TRUE(RunUntil([&] { return old->LastContent() == "exhibit/P7"; }, 1));
    Run(1);
    // Entries 0 to 2 are the first code's detected, registered and pose.
    EXPECT_EQ(events[3], "lost");
    EXPECT_FALSE(firstObject);
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Registered; }, 4));
    EXPECT_EQ(events.back(), "pose exhibit/P7");
}

TEST_F(QRCodeTrackerTest, TooManyRoundsWithoutTheCodeGoBackToSearching) {
    const int poster = qrFeed->Hang(QrSymbol::Encode("exhibit/H8", 2), Code(), 0.15f);
    old->requiredPrecision = 1e-9f;  // never registers
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Stabilizing; }, 2));
    qrFeed->SetHidden(poster, true);
    RunSeconds(0.9);  // nine rounds without the code
    EXPECT_EQ(old->trackingState, QRTrackingState::Stabilizing);
    ASSERT_TRUE(RunUntil([&] { return old->trackingState == QRTrackingState::Searching; }, 1));
    EXPECT_EQ(events, (std::vector<std::string>{"detected exhibit/H8", "failure exhibit/H8"}));
}

TEST_F(QRCodeTrackerTest, ACodeWithoutAUsableWidthEndsItsRoundWithOneWarning) {
    old->sizeDetermination = QRHarbor::SizeDeterminationMode::Map;  // the default rule: width 0
    qrFeed->Hang(QrSymbol::Encode("exhibit/H8", 2), Code(), 0.15f);
    RunSeconds(3);
    EXPECT_EQ(old->trackingState, QRTrackingState::Searching);
    EXPECT_TRUE(events.empty());
    // The code stays in view for the whole 3 s, so a count of 1 shows that the warning is not
    // repeated with each scan.
    EXPECT_EQ(log->Count("[QRCodeTracker] The code exhibit/H8 is skipped: the width 0 is not a finite number above 0"), 1);
}

}  // namespace
