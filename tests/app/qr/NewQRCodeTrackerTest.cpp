/*
 * Runs the tracker on codes rendered into a simulated camera picture and compares the result with
 * the poses at which they were hung. A test hangs its codes, puts the tracker's settings into
 * `configure`, calls Load and then runs the engine until a state is reached. A code first gets a
 * marker in `activeQRCodes`, then an object once a round is precise; out of view it turns passive
 * under an anchor, and it is finally removed by time, distance or loss of the anchor. The tests
 * follow this through the table, the rig's `registered` and `lost` lists and the log, with all
 * waits in engine time.
 */
#include "app/qr/NewQRCodeTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "app/qr/Helpers.h"
#include "engine/core/AsciiText.h"
#include "engine/image/Image.h"
#include "tests/app/qr/TrackerRig.h"

namespace {

using eng::Quaternion;
using eng::Vector3;
using QRHarbor::NewQRCodeTracker;
using QRHarbor::Pose;
using QRHarbor::QRTrackingState;
using QRHarbor::SizeDeterminationMode;
using test::QrCameraFeed;
using test::QrSymbol;

// The angle in degrees between two directions of any length. Rounding can bring the product of two
// unit vectors just above 1, where acos gives NaN, so it is clamped first.
float AngleBetween(Vector3 a, Vector3 b) {
    const float c = std::clamp(Vector3::Dot(a.Normalized(), b.Normalized()), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / 3.14159265f;
}

// Position error in metres and the worst angle between the axes in degrees.
std::pair<float, float> ErrorOf(const Pose& found, const Pose& truth) {
    // The worst of the three axes counts, because a turn about one axis leaves that axis in place:
    // a code turned by 10 degrees about its up axis has no error in Up, but 10 degrees in the
    // other two.
    const float angle = std::max({AngleBetween(found.Forward(), truth.Forward()), AngleBetween(found.Up(), truth.Up()),
                                  AngleBetween(found.Right(), truth.Right())});
    return {Vector3::Distance(found.position, truth.position), angle};
}

// Turns the code about its own centre. Multiplying on the right applies the turns in the code's
// own axes: first the roll about Up, which points out of its face, then the pitch about the Right
// axis that the roll has already moved.
Pose Turned(Pose pose, float pitch, float roll) {
    pose.rotation = pose.rotation * Quaternion::AngleAxis(roll, Vector3::Up) * Quaternion::AngleAxis(pitch, Vector3::Right);
    return pose;
}

class NewQRCodeTrackerTest : public test::TrackerRig {
protected:
    const Pose ahead = QrCameraFeed::Facing(eng::Pose::Identity(), 0.5f);
    // Returns the number by which a test can later hide the print. A test with a width other than
    // 0.1 must set the tracker's `codeWidth` too, as the distance is worked out from it: a 4 cm
    // code taken for 10 cm would seem 2.5 times as far away.
    int Hang(const std::string& text, Pose pose, float width = 0.1f, int version = 2) {
        return qrFeed->Hang(QrSymbol::Encode(text, version), pose, width);
    }
    int Warnings(std::string_view part) const {
        int n = 0;
        for (const auto& line : log->Lines())
            if (line.level == eng::LogLevel::Warning && line.text.find(part) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(NewQRCodeTrackerTest, AWebAddressCodeIsFollowedUnderItsLastSegmentByOneObject) {
    const Pose truth = Turned(ahead, 25, 0);
    // The address ends in a slash, so the key must be the last segment that has text, while the
    // marker keeps the full address.
    Hang("https://museum.example/exhibits/A12/", truth, 0.1f, 3);
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("A12"); }, 3)) << "not registered";
    // Kept to show that the later rounds move this same object instead of making new ones.
    const auto firstObject = Marker("A12")->object;
    RunSeconds(3);  // about thirty refine rounds
    ASSERT_EQ(tracker->activeQRCodes.size(), 1u);
    const auto* marker = Marker("A12");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->content, "A12");
    EXPECT_EQ(marker->originalContent, "https://museum.example/exhibits/A12/");
    EXPECT_TRUE(marker->activelyTracked);
    EXPECT_EQ(marker->object, firstObject);
    EXPECT_EQ(tracker->trackingState, QRTrackingState::Registered);
    EXPECT_EQ(registered, std::vector<std::string>{"A12"});
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(trackerObject->ChildCount(), 1u);
    const auto [position, angle] = ErrorOf(marker->pose, truth);
    EXPECT_LT(position, 0.01f);
    EXPECT_LT(angle, 3.0f);
    // The object follows the accepted pose, has the code's size and hangs under the tracker.
    auto& t = marker->object->GetTransform();
    EXPECT_LT(Vector3::Distance(t.Position(), marker->pose.position), 1e-5f);
    EXPECT_FLOAT_EQ(t.localScale.x, 0.1f);
    EXPECT_EQ(marker->object->Parent(), trackerObject);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[QRTracker] Code registered: A12"));
}

// One placement of a code with the errors allowed for it. PrintTo makes a failure name the case,
// where the test library would otherwise print the bytes of the struct.
struct AccuracyCase {
    const char* name;
    float distance, pitch, roll, width;
    int version;
    float maxMetres, maxDegrees;
    friend void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.name; }
};

class TrackerAccuracyTest : public test::TrackerRig, public ::testing::WithParamInterface<AccuracyCase> {};

// Poses from the rendered, blurred and noisy pixels, through the screen's aspect-filled lens. A code
// seen face on is the estimator's weak case: tilting a flat square by a few degrees barely changes
// its picture, so only its tilt is allowed more.
TEST_P(TrackerAccuracyTest, PosesFromRenderedPixelsLandNearTheTruth) {
    const auto& c = GetParam();
    // The pitch and roll are applied after the code has been placed facing the camera, so 0 and 0
    // mean exactly face on.
    const Pose truth = Turned(QrCameraFeed::Facing(eng::Pose::Identity(), c.distance), c.pitch, c.roll);
    qrFeed->Hang(QrSymbol::Encode("exhibit/P7", c.version), truth, c.width);
    configure = [&](NewQRCodeTracker& t) { t.codeWidth = c.width; };
    Load();
    // The candidates come from random picks of samples: a face-on code may need a few more rounds
    // before one is precise enough.
    ASSERT_TRUE(RunUntil([&] { return HasObject("P7"); }, 6)) << c.name;
    // The first pose only had to pass the precision limit. Two more seconds let later rounds
    // refine it before it is measured against the stricter limits of the case.
    RunSeconds(2);
    const auto [position, angle] = ErrorOf(Marker("P7")->pose, truth);
    EXPECT_LT(position, c.maxMetres) << c.name;
    EXPECT_LT(angle, c.maxDegrees) << c.name;
}

// The cases cover tilts both ways, a code upside down and a small one near by. The upside-down one
// may be 1.5 cm off instead of 1, and the face-on one 8 degrees instead of 3. The last argument
// turns the names into test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Poses, TrackerAccuracyTest,
                         ::testing::Values(AccuracyCase{"tilted25", 0.5f, 25, 0, 0.1f, 2, 0.01f, 3},
                                           AccuracyCase{"tiltedBack30Rolled20", 0.5f, -30, 20, 0.1f, 3, 0.01f, 3},
                                           AccuracyCase{"rolled180Tilted40", 0.5f, 40, 180, 0.12f, 4, 0.015f, 3},
                                           AccuracyCase{"near30cm", 0.3f, 20, 10, 0.06f, 2, 0.01f, 3},
                                           AccuracyCase{"faceOn", 0.5f, 0, 0, 0.1f, 3, 0.01f, 8}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(NewQRCodeTrackerTest, TheDecoderGetsTheCentredSquareAtHalfResolutionOnA1080x2340Screen) {
    Hang("A12", Turned(ahead, 20, 0), 0.1f, 2);
    configure = [](NewQRCodeTracker& t) { t.debugMode = true; };
    Load();
    ASSERT_EQ(eng::Platform::ScreenWidth(), 1080);
    ASSERT_EQ(eng::Platform::ScreenHeight(), 2340);
    ASSERT_TRUE(RunUntil([&] { return HasObject("A12"); }, 3));
    // The square of 1000 pixels fits into the screen's width of 1080. Halving each side gives 500
    // by 500, or 250000 pixels, a quarter of the square.
    EXPECT_EQ(tracker->scanPixelWidth, 1000);
    const auto image = tracker->LastScanImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 500);
    EXPECT_EQ(image->Height(), 500);
    EXPECT_EQ(image->Format(), eng::PixelFormat::Rgb24);
    // The round's camera is the AR camera's pose with the lens the screen shows it through.
    const auto scanCamera = tracker->LastScanCamera();
    ASSERT_TRUE(scanCamera);
    EXPECT_EQ(scanCamera->width, 1080);
    EXPECT_EQ(scanCamera->height, 2340);
    const auto lens = camera->Lens();
    EXPECT_FLOAT_EQ(scanCamera->fx, lens.fx);
    EXPECT_FLOAT_EQ(scanCamera->cy, lens.cy);
    // The code's centre is seen at the screen's centre, so it is in the middle of the image, which
    // is bottom row first: its dark finder at the printed top left lies in the upper left quarter.
    const auto* marker = Marker("A12");
    // Sends the found position back through the camera of the round. A code straight ahead must
    // land at half of 1080 and half of 2340, which checks the pose and the lens against each
    // other.
    const auto screen = scanCamera->WorldToScreenPoint(marker->pose.position);
    ASSERT_TRUE(screen);
    EXPECT_NEAR(screen->x, 540, 3);
    EXPECT_NEAR(screen->y, 1170, 3);
}

TEST_F(NewQRCodeTrackerTest, PoorPrecisionGetsNoObjectUntilARoundIsPrecise) {
    Hang("exhibit/P7", ahead);
    // A smaller precision value is better, and rendered pixels with noise never come near this
    // limit, so the code is decoded again and again without being accepted.
    configure = [](NewQRCodeTracker& t) { t.requiredPrecision = 1e-6f; };
    Load();
    // The marker appears with the first decode. It exists without an object, so code that walks
    // the table must expect a null object.
    ASSERT_TRUE(RunUntil([&] { return Marker("P7") != nullptr; }, 2));
    RunSeconds(2);
    ASSERT_NE(Marker("P7"), nullptr);
    EXPECT_FALSE(HasObject("P7"));
    EXPECT_FALSE(Marker("P7")->activelyTracked);
    EXPECT_GT(Marker("P7")->lastPrecision, 1e-6f);
    EXPECT_TRUE(registered.empty());
    // The limit is changed while the tracker runs, with no reload: it must be read afresh for
    // later rounds, and the waiting marker then gets its object.
    tracker->requiredPrecision = 1.5f;
    ASSERT_TRUE(RunUntil([&] { return HasObject("P7"); }, 2));
    EXPECT_EQ(registered, std::vector<std::string>{"P7"});
}

TEST_F(NewQRCodeTrackerTest, ACodeNeverPreciseIsRemovedTenSecondsAfterItWasLastSeen) {
    const int poster = Hang("exhibit/P7", ahead);
    configure = [](NewQRCodeTracker& t) { t.requiredPrecision = 1e-6f; };
    Load();
    ASSERT_TRUE(RunUntil([&] { return Marker("P7") != nullptr; }, 2));
    RunSeconds(1);
    qrFeed->SetHidden(poster, true);
    // A round begun before the code was hidden can still land and renew the time. After a second
    // none is left, so the time read below is the final one.
    RunSeconds(1);
    const float lastSeen = Marker("P7")->lastFoundTime;
    const double loaded = 0;  // the scene loaded at engine time 0
    // The marker must still be there 9.9 seconds after the code was last seen and be gone within
    // the next 0.3, which pins the time-out from both sides.
    ASSERT_TRUE(RunUntil([&] { return engine->GetTime().time - loaded > lastSeen + 9.9; }, 12));
    EXPECT_NE(Marker("P7"), nullptr);
    ASSERT_TRUE(RunUntil([&] { return Marker("P7") == nullptr; }, 0.3));
    EXPECT_NEAR(engine->GetTime().time, lastSeen + 10, 0.1);
    // Loss is reported only for codes that were registered, so listeners never hear of one they
    // were not told about before.
    EXPECT_TRUE(lost.empty());  // it had no object
    EXPECT_TRUE(registered.empty());
}

TEST_F(NewQRCodeTrackerTest, TwoSecondsOutOfViewAnchorsTheObjectAndSeenAgainItIsReactivated) {
    const int poster = Hang("exhibit/H8", Turned(ahead, 20, 0));
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("H8"); }, 3));
    const auto object = Marker("H8")->object;
    qrFeed->SetHidden(poster, true);
    // Shorter than the two seconds of grace: a brief loss of sight changes neither the marker nor
    // the object.
    RunSeconds(1.5);
    EXPECT_TRUE(Marker("H8")->activelyTracked);
    EXPECT_EQ(object->GetComponent<eng::ARAnchor>(), nullptr);
    // Now 2.5 seconds out of view. The marker turns passive, keeps its object and gets an anchor
    // to hold the place while no picture confirms it.
    RunSeconds(1);
    const auto* marker = Marker("H8");
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->activelyTracked);
    EXPECT_EQ(marker->object, object);
    EXPECT_NE(object->GetComponent<eng::ARAnchor>(), nullptr);
    EXPECT_EQ(tracker->trackingState, QRTrackingState::Searching);
    RunSeconds(2);  // still passive, well within the removal time
    ASSERT_NE(Marker("H8"), nullptr);
    qrFeed->SetHidden(poster, false);
    ASSERT_TRUE(RunUntil([&] { return Marker("H8")->activelyTracked; }, 2));
    Run(1);  // the anchor goes at the end of the frame
    // The same object comes back to life, without a second registration event, so what listeners
    // attached to it stays.
    EXPECT_EQ(Marker("H8")->object, object);
    EXPECT_EQ(object->GetComponent<eng::ARAnchor>(), nullptr);
    EXPECT_EQ(tracker->trackingState, QRTrackingState::Registered);
    // The anchor's removal is the tracker's own doing, not a loss.
    RunSeconds(0.5);
    EXPECT_NE(Marker("H8"), nullptr);
    EXPECT_EQ(registered, std::vector<std::string>{"H8"});
    EXPECT_TRUE(lost.empty());
}

TEST_F(NewQRCodeTrackerTest, WalkingMoreThanAMetreAwayRemovesTheCodeOnce) {
    Hang("exhibit/J9", Turned(ahead, 20, 0));
    eng::Pose eye = eng::Pose::Identity();
    // `eye` is captured by reference, so the assignments below move the camera from the next frame
    // on.
    cameraPose = [&](double) { return eye; };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("J9"); }, 3));
    const auto object = Marker("J9")->object;
    eye.position = {0.6f, 0, 0};  // 0.78 m from the code: it stays
    RunSeconds(0.5);
    EXPECT_NE(Marker("J9"), nullptr);
    eye.position = {1.2f, 0, 0};  // 1.3 m, and out of view
    // Two frames are far less than any time-out, so the removal must be due to the distance.
    Run(2);
    EXPECT_EQ(Marker("J9"), nullptr);
    EXPECT_EQ(lost, std::vector<std::string>{"J9"});
    Run(1);
    EXPECT_FALSE(object);  // destroyed at the end of that frame
    // Time enough for the other removal rules to come round; the loss must still have been
    // reported once.
    RunSeconds(3);
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_EQ(registered.size(), 1u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[QRTracker] Code lost: J9"));
}

// The two ways in which an anchor can fail a passive code. Both must end in the same removal and
// the same event.
struct AnchorLoss {
    const char* name;
    bool destroyAnchor;  // else its tracking turns limited
    friend void PrintTo(const AnchorLoss& c, std::ostream* os) { *os << c.name; }
};

class TrackerAnchorLossTest : public test::TrackerRig, public ::testing::WithParamInterface<AnchorLoss> {};

TEST_P(TrackerAnchorLossTest, APassiveCodeIsRemovedWhenItsAnchorIsLost) {
    const int poster = qrFeed->Hang(QrSymbol::Encode("exhibit/P7", 2), Turned(QrCameraFeed::Facing({}, 0.5f), 20, 0), 0.1f);
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("P7"); }, 3));
    qrFeed->SetHidden(poster, true);
    // The anchor exists only once the code is passive, so the test must wait for that before it
    // can take the anchor away.
    ASSERT_TRUE(RunUntil([&] { return !Marker("P7")->activelyTracked; }, 3));
    auto object = Marker("P7")->object;
    auto* anchor = object->GetComponent<eng::ARAnchor>();
    ASSERT_NE(anchor, nullptr);
    // A fresh anchor must not be taken for a lost one, so the marker has to survive these frames
    // first.
    Run(2);
    ASSERT_NE(Marker("P7"), nullptr);
    if (GetParam().destroyAnchor) eng::Destroy(*anchor);
    else anchor->trackingState = eng::TrackingState::Limited;
    // A destroyed component goes at the end of its frame, so the tracker can notice it in a later
    // frame at the earliest.
    Run(3);
    EXPECT_EQ(Marker("P7"), nullptr);
    EXPECT_EQ(lost, std::vector<std::string>{"P7"});
    EXPECT_FALSE(object);
}

INSTANTIATE_TEST_SUITE_P(Anchors, TrackerAnchorLossTest,
                         ::testing::Values(AnchorLoss{"limited", false}, AnchorLoss{"removed", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Three codes side by side at 0.35 m, each 4 cm wide: all inside the scanned square.
std::vector<Pose> HangThree(test::QrCameraFeed& feed) {
    const char* texts[] = {"exhibit/J9", "exhibit/P7", "exhibit/H8"};
    const float rolls[] = {15, 0, -12};
    std::vector<Pose> poses;
    for (int i = 0; i < 3; ++i) {
        // The centres lie at -5.8, 0 and 5.8 cm. Between codes 4 cm wide that leaves about 1.8 cm,
        // enough for the blank margin a QR code needs, even with the rolls.
        poses.push_back(Turned(QrCameraFeed::Facing({}, 0.35f, (i - 1) * 0.058f, 0), 15, rolls[i]));
        feed.Hang(QrSymbol::Encode(texts[i], 2), poses.back(), 0.04f);
    }
    // In the order of the texts above; the accuracy test pairs these poses with its keys by index.
    return poses;
}

TEST_F(NewQRCodeTrackerTest, ResetWithThreeCodesLeavesTheirObjectsAndRaisesNothing) {
    HangThree(*qrFeed);
    configure = [](NewQRCodeTracker& t) { t.codeWidth = 0.04f; };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("J9") && HasObject("P7") && HasObject("H8"); }, 4));
    ASSERT_EQ(registered.size(), 3u);
    // Reset forgets the markers but destroys nothing: the objects stay under the tracker and no
    // loss is raised, so whoever uses them must not expect an event.
    tracker->Reset();
    // The codes are still in view, so with scanning on the next rounds would register them again
    // and make new objects.
    tracker->scanningEnabled = false;  // as the QR manager switches scanning off
    EXPECT_TRUE(tracker->activeQRCodes.empty());
    EXPECT_EQ(tracker->trackingState, QRTrackingState::Searching);
    EXPECT_FALSE(tracker->Scanning());
    // Longer than the ten seconds after which an unseen code is removed, so a marker that had
    // survived somewhere would show itself by a loss.
    RunSeconds(11);  // beyond every time-out
    for (const auto& object : registeredObjects) EXPECT_TRUE(object);
    EXPECT_EQ(trackerObject->ChildCount(), 3u);
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(registered.size(), 3u);
    EXPECT_TRUE(tracker->activeQRCodes.empty());
}

TEST_F(NewQRCodeTrackerTest, SeveralCodesInOneFrameAreFollowedAtOnce) {
    const auto truth = HangThree(*qrFeed);
    configure = [](NewQRCodeTracker& t) { t.codeWidth = 0.04f; };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("J9") && HasObject("P7") && HasObject("H8"); }, 4));
    RunSeconds(2);
    const char* keys[] = {"J9", "P7", "H8"};
    for (int i = 0; i < 3; ++i) {
        const auto [position, angle] = ErrorOf(Marker(keys[i])->pose, truth[i]);
        EXPECT_LT(position, 0.01f) << keys[i];
        EXPECT_LT(angle, 4.0f) << keys[i];
        EXPECT_TRUE(Marker(keys[i])->activelyTracked) << keys[i];
    }
    EXPECT_EQ(registered.size(), 3u);
    EXPECT_EQ(tracker->activeQRCodes.size(), 3u);
}

// Two prints of one code in one frame: one marker, one object, one event.
TEST_F(NewQRCodeTrackerTest, TwoPrintsOfOneCodeInARoundMakeOneMarker) {
    // The prints are 11.6 cm apart and rolled by 11.6 degrees to either side, so their poses
    // differ clearly and a second marker or object could not pass for the first.
    for (float dx : {-0.058f, 0.058f})
        qrFeed->Hang(QrSymbol::Encode("site/TWIN", 2), Turned(QrCameraFeed::Facing({}, 0.35f, dx, 0), 15, dx * 200), 0.04f);
    configure = [](NewQRCodeTracker& t) { t.codeWidth = 0.04f; };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("TWIN"); }, 3));
    RunSeconds(2);
    EXPECT_EQ(tracker->activeQRCodes.size(), 1u);
    EXPECT_EQ(registered, std::vector<std::string>{"TWIN"});
    EXPECT_EQ(trackerObject->ChildCount(), 1u);
    tracker->Reset();
    tracker->scanningEnabled = false;
    EXPECT_EQ(trackerObject->ChildCount(), 1u);
}

// A round that lands after Reset is dropped: its codes belong to the table that was forgotten. The
// round is reset while its decode runs, or while its pose candidates are solved.
class TrackerResetInFlightTest : public test::TrackerRig, public ::testing::WithParamInterface<int> {};

TEST_P(TrackerResetInFlightTest, ARoundInFlightDuringResetIsDropped) {
    qrFeed->Hang(QrSymbol::Encode("exhibit/P7", 2), Turned(QrCameraFeed::Facing({}, 0.5f), 20, 0), 0.1f);
    Load();
    ASSERT_TRUE(RunUntil([&] { return tracker->Scanning(); }, 2));
    // The parameter is a number of frames, which decides the stage the round has reached when
    // Reset comes.
    Run(GetParam());  // 0: the decode is in flight; 1: the poses are
    // These two checks make sure that the round is still under way and has delivered nothing;
    // otherwise the test would pass without testing the case.
    ASSERT_TRUE(tracker->Scanning());
    ASSERT_TRUE(tracker->activeQRCodes.empty());
    tracker->Reset();
    // Scanning ends with the call itself, although the work of the round may still be running.
    EXPECT_FALSE(tracker->Scanning());
    Run(3);  // the round lands here
    EXPECT_TRUE(tracker->activeQRCodes.empty());
    EXPECT_FALSE(tracker->Scanning());
    RunSeconds(0.3);  // before the next search round
    EXPECT_TRUE(tracker->activeQRCodes.empty());
    EXPECT_TRUE(registered.empty());
    // The next round runs normally.
    ASSERT_TRUE(RunUntil([&] { return HasObject("P7"); }, 2));
    // One event in all: the dropped round has left no trace that would have made the code register
    // twice.
    EXPECT_EQ(registered.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stages, TrackerResetInFlightTest, ::testing::Values(0, 1));

// Each round keeps the camera of its own frame: the phone has moved on when the result lands.
TEST_F(NewQRCodeTrackerTest, ARoundUsesTheCameraOfItsOwnFrame) {
    const Pose truth = Turned(ahead, 25, 0);
    Hang("exhibit/H8", truth);
    // In two frames of every three the phone stands 8 cm to the side, turned by 6 degrees; a round's
    // result lands two frames after its own, mostly in a frame of the other pose.
    eng::Pose moved;
    moved.position = {0.08f, 0.02f, 0};
    moved.rotation = Quaternion::AngleAxis(-6, Vector3::Up);
    // Rounding gives the frame number even when t times the rate falls just short of a whole
    // number. Frames 0, 3 and 6 use the plain pose, and 1, 2, 4 and 5 the moved one.
    cameraPose = [&](double t) { return std::llround(t * QrCameraFeed::kFrameRate) % 3 ? moved : eng::Pose::Identity(); };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("H8"); }, 3));
    RunSeconds(2);
    const auto [position, angle] = ErrorOf(Marker("H8")->pose, truth);
    // A result combined with the camera of the frame it lands in would be about 6 degrees off,
    // twice the limit, and outside this one as well.
    EXPECT_LT(position, 0.01f);
    EXPECT_LT(angle, 3.0f);
    EXPECT_EQ(registered.size(), 1u);
}

// One way of leaving the code site/BAD without a width. `delegate` is null where the case sets
// none, and `why` is the end of the warning that is expected.
struct WidthCase {
    const char* name;
    SizeDeterminationMode mode;
    std::vector<QRHarbor::WidthMapping> rules;
    std::function<float(const std::string&)> delegate;  // for the code "site/BAD"
    const char* why;
    friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }
};

class TrackerWidthTest : public test::TrackerRig, public ::testing::WithParamInterface<WidthCase> {};

// A code without a usable width is skipped with one warning; the other code of the round goes on.
TEST_P(TrackerWidthTest, ACodeWithoutAUsableWidthIsSkipped) {
    const auto& c = GetParam();
    qrFeed->Hang(QrSymbol::Encode("site/GOOD", 2), Turned(QrCameraFeed::Facing({}, 0.35f, -0.058f, 0), 15, 15), 0.04f);
    qrFeed->Hang(QrSymbol::Encode("site/BAD", 2), Turned(QrCameraFeed::Facing({}, 0.35f, 0.058f, 0), 15, -12), 0.04f);
    configure = [&](NewQRCodeTracker& t) {
        t.sizeDetermination = c.mode;
        t.codeWidths = c.rules;
        // Without this test the tracker would always have a delegate, and the case in which none
        // is set could not be reached.
        if (c.delegate)
            t.getWidthDelegate = [&](const std::string& text) {
                // The delegate is asked with the full text of the code, not its key. GOOD gets a
                // valid width in all cases, so a skipped BAD can't be blamed on the round as a
                // whole.
                return text.find("GOOD") != std::string::npos ? 0.04f : c.delegate(text);
            };
    };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("GOOD"); }, 3)) << c.name;
    // Many more rounds meet the same code in this second, so the single warning shows that it
    // isn't repeated each time.
    RunSeconds(1);
    EXPECT_EQ(Marker("BAD"), nullptr) << c.name;
    EXPECT_EQ(registered, std::vector<std::string>{"GOOD"}) << c.name;
    const std::string line = std::string("[QRTracker] The code site/BAD is skipped: ") + c.why;
    EXPECT_EQ(log->Count(line), 1) << c.name << ": " << testing::PrintToString(log->Texts(eng::LogLevel::Warning));
}

float Throws(const std::string&) { throw std::runtime_error("no record"); }

// The infinite and NaN widths need a check of their own: infinity is above 0, and NaN is false in
// any comparison with 0. The throwing delegate shows that an exception costs only the one code.
INSTANTIATE_TEST_SUITE_P(
    Widths, TrackerWidthTest,
    ::testing::Values(
        WidthCase{"mapDefaultRule", SizeDeterminationMode::Map, {{"GOOD", 0.04f}, {"", 0}}, nullptr,
                  "the width 0 is not a finite number above 0"},
        WidthCase{"mapNoRuleNoDelegate", SizeDeterminationMode::Map, {{"GOOD", 0.04f}}, nullptr,
                  "no width rule matches and no width delegate is set"},
        WidthCase{"zero", SizeDeterminationMode::Function, {}, [](const std::string&) { return 0.0f; },
                  "the width 0 is not a finite number above 0"},
        WidthCase{"negative", SizeDeterminationMode::Function, {}, [](const std::string&) { return -0.1f; },
                  "the width -0.1 is not a finite number above 0"},
        WidthCase{"nan", SizeDeterminationMode::Function, {},
                  [](const std::string&) { return std::numeric_limits<float>::quiet_NaN(); },
                  "the width nan is not a finite number above 0"},
        WidthCase{"infinite", SizeDeterminationMode::Function, {},
                  [](const std::string&) { return std::numeric_limits<float>::infinity(); },
                  "the width inf is not a finite number above 0"},
        WidthCase{"throws", SizeDeterminationMode::Function, {}, Throws, "the width delegate failed: no record"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(NewQRCodeTrackerTest, WithOffsetTheDelegateGivesWidthAndOffset) {
    const Pose truth = Turned(ahead, 25, 0);
    Hang("exhibit/H8", truth);
    configure = [](NewQRCodeTracker& t) {
        t.sizeDetermination = SizeDeterminationMode::FunctionWithOffset;
        t.getWidthAndOffsetDelegate = [](const std::string& text) {
            QRHarbor::WidthAndOffset w;
            // Compared with the full text, as the delegate gets that and not "H8"; under the key
            // the width would be 0 and the code skipped.
            w.width = text == "exhibit/H8" ? 0.1f : 0;
            w.pose.position = {0, 0.2f, 0};  // 20 cm out of the code's face
            w.anchorId = 7;
            return w;
        };
    };
    Load();
    ASSERT_TRUE(RunUntil([&] { return HasObject("H8"); }, 3));
    RunSeconds(1);
    const auto* marker = Marker("H8");
    // The offset is given in the code's own axes, so it goes along the tilted Up of the code and
    // not the world's.
    const Vector3 expected = truth.position + truth.Up() * 0.2f;
    // Twice the usual limit, because the offset works as a lever: an angle error of 3 degrees
    // moves a point 20 cm away by about 1 cm more.
    EXPECT_LT(Vector3::Distance(marker->pose.position, expected), 0.02f);
}

// A pair of scan settings of which one can't be used, with the line that the log must hold for it.
struct SettingsCase {
    const char* name;
    float maxScanResolution;
    int scanPixelWidth;
    const char* line;
    friend void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class TrackerSettingsTest : public test::TrackerRig, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(TrackerSettingsTest, SettingsThatLeaveNothingToScanAreReportedOnce) {
    const auto& c = GetParam();
    qrFeed->Hang(QrSymbol::Encode("exhibit/A1"), QrCameraFeed::Facing({}, 0.5f), 0.1f);
    configure = [&](NewQRCodeTracker& t) {
        t.maxScanResolution = c.maxScanResolution;
        t.scanPixelWidth = c.scanPixelWidth;
    };
    Load();
    // Long enough for several rounds to come due, so a count of 1 means the message isn't written
    // again at each attempt.
    RunSeconds(3);
    // No camera was recorded, so no round got as far as taking a picture.
    EXPECT_FALSE(tracker->LastScanCamera()) << c.name;
    EXPECT_TRUE(tracker->activeQRCodes.empty()) << c.name;
    EXPECT_EQ(log->Count(c.line), 1) << c.name << ": " << testing::PrintToString(log->Texts());
}

// NaN is not caught by a test for "0 or less", since it fails that comparison too; the setting has
// to be shown to be above 0.
INSTANTIATE_TEST_SUITE_P(
    Settings, TrackerSettingsTest,
    ::testing::Values(
        SettingsCase{"resolutionZero", 0, 1000, "[QRTracker] No scan: maxScanResolution must be above 0, not 0"},
        SettingsCase{"resolutionNaN", std::numeric_limits<float>::quiet_NaN(), 1000,
                     "[QRTracker] No scan: maxScanResolution must be above 0, not nan"},
        SettingsCase{"widthZero", 250000, 0, "[QRTracker] No scan: scanPixelWidth must be above 0, not 0"},
        SettingsCase{"widthNegative", 250000, -5, "[QRTracker] No scan: scanPixelWidth must be above 0, not -5"}),
    [](const auto& p) { return std::string(p.param.name); });

// Code texts reach the log escaped and cut.
TEST_F(NewQRCodeTrackerTest, CodeTextsInLogLinesAreSanitised) {
    // The text holds an escape sequence that clears a terminal, a carriage return and 150 further
    // letters, 163 bytes in all, so both the escaping and the cutting have work to do.
    const std::string hostile = "exhibit/\x1b[2J\r" + std::string(150, 'Z');
    // Such a long text needs more modules, so the code is printed wider and nearer to keep them
    // large enough to decode.
    qrFeed->Hang(QrSymbol::Encode(hostile, 0, 'L'), Turned(QrCameraFeed::Facing({}, 0.4f), 20, 0), 0.14f);
    configure = [](NewQRCodeTracker& t) { t.codeWidth = 0.14f; };
    Load();
    const std::string key = QRHarbor::Helpers::GetClearContent(hostile);
    // The table is keyed by the raw cleared text; escaping concerns only what goes to the log.
    ASSERT_TRUE(RunUntil([&] { return HasObject(key); }, 3));
    const std::string expected = "[QRTracker] Code registered: " + eng::LogSafe(key, QRHarbor::kCodeLogBytes);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, expected)) << testing::PrintToString(log->Texts());
    // Checks the expected line itself: if LogSafe let the bytes through, the comparison above
    // would agree with raw text and prove nothing.
    EXPECT_NE(expected.find("\\x1b[2J\\r"), std::string::npos);
    for (const auto& line : log->Lines()) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as control characters.
        for (char ch : line.text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line.text;
        EXPECT_LT(line.text.size(), 220u);
    }
}

TEST_F(NewQRCodeTrackerTest, AFailingContinuationIsLoggedAndTheNextRoundRuns) {
    Hang("exhibit/J9", Turned(ahead, 20, 0));
    Load();
    bool thrown = false;
    // The listener throws on its first call only, so later rounds can show whether the tracker has
    // recovered.
    tracker->onCodeRegistered.Add([&](const std::string&, eng::SceneObject*) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("listener broke");
        }
    });
    ASSERT_TRUE(RunUntil([&] { return thrown; }, 3));
    Run(1);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "[QRTracker] The scan result could not be applied: listener broke"));
    // The marker was entered before the listener ran, so it survives the exception and the next
    // rounds can renew its time.
    const float before = Marker("J9")->lastFoundTime;
    RunSeconds(0.5);
    // A later time proves that a whole new round has run: the failed one must not leave the
    // tracker believing that it is still scanning.
    EXPECT_GT(Marker("J9")->lastFoundTime, before);
    EXPECT_TRUE(Marker("J9")->activelyTracked);
}

TEST_F(NewQRCodeTrackerTest, WithScanningDisabledNoRoundStarts) {
    Hang("exhibit/A1", ahead);
    configure = [](NewQRCodeTracker& t) { t.scanningEnabled = false; };
    Load();
    RunSeconds(2);
    // The code is in view the whole time, so only the switch can have kept a round from starting.
    EXPECT_FALSE(tracker->LastScanCamera());
    // The switch is read while running, so scanning starts without a reload.
    tracker->scanningEnabled = true;
    ASSERT_TRUE(RunUntil([&] { return HasObject("A1"); }, 2));
}

}  // namespace
