/*
 * Checks how a picture is cut into nine slices, learnt as ten reference images and followed as one
 * target. The slicing tests call the static functions directly: the cut, the direction from a
 * slice to the centre, and the names that tie an image to its target. The fixture tests then build
 * a helper, wait until the images are registered and show single images through the tracker. They
 * follow the result into the callback, which in turn makes the helper show or hide the marker.
 */
#include "app/ar/ImageTrackingHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/ar/ArTestSupport.h"
#include "tests/engine/xr/XrFixture.h"

namespace {

// Red = x, green = y of the pixel in the picture (row 0 at the top).
eng::Image Coordinates(int width, int height) {
    eng::Image image(width, height, eng::PixelFormat::Rgb24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rgb24 has three bytes per pixel, hence the stride of 3; blue is not written. The
            // pictures here are at most 14 pixels wide and 12 high, so a coordinate fits into a
            // byte.
            image.Row(y)[x * 3] = static_cast<uint8_t>(x);
            image.Row(y)[x * 3 + 1] = static_cast<uint8_t>(y);
        }
    return image;
}

TEST(ImageTrackingHelperSlicing, SlicesRunTopDownLeftToRightAndTheGridKeepsToTheBottomLeftCorner) {
    struct Case {
        int width, height;
        int sliceWidth, sliceHeight;
        int firstRow;  // of the top band: the rows above it belong to no slice
    };
    // Slice sizes are whole divisions and the remainder is lost at the top and on the right. For
    // 14 x 8 that means 14 / 3 = 4 wide and 8 / 3 = 2 high; three bands use 6 rows, so the first 8
    // - 6 = 2 rows are skipped.
    const Case cases[] = {
        {9, 9, 3, 3, 0},
        {10, 11, 3, 3, 2},  // the top 2 rows and the rightmost column are left out
        {12, 6, 4, 2, 0},
        {14, 8, 4, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto slices = ImageTrackingHelper::SliceImage(Coordinates(c.width, c.height), 3, 3);
        ASSERT_EQ(slices.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            const auto& s = *slices[static_cast<size_t>(i)];
            ASSERT_EQ(s.Width(), c.sliceWidth);
            ASSERT_EQ(s.Height(), c.sliceHeight);
            ASSERT_EQ(s.Format(), eng::PixelFormat::Rgb24);
            // Slice 5 is column 2 of band 1. In the 14 x 8 picture it must begin at x = 2 x 4 = 8
            // and row 2 + 1 x 2 = 4, and its pixels carry exactly these numbers.
            const int column = i % 3, band = i / 3;
            for (int y = 0; y < s.Height(); ++y)
                for (int x = 0; x < s.Width(); ++x) {
                    ASSERT_EQ(s.Row(y)[x * 3], column * c.sliceWidth + x) << "slice " << i;
                    ASSERT_EQ(s.Row(y)[x * 3 + 1], c.firstRow + band * c.sliceHeight + y) << "slice " << i;
                }
        }
    }
}

TEST(ImageTrackingHelperSlicing, EachSlicePointsToThePicturesCentre) {
    // x counts to the right and y toward the top of the picture. Slice 0 is the top left one, so
    // its centre lies right and down: (1, -1).
    const eng::Vector2 expected[] = {{1, -1}, {0, -1}, {-1, -1}, {1, 0}, {0, 0}, {-1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ImageTrackingHelper::GetDirectionToCenter(i), expected[i]) << i;
    // An index outside 0 to 8 gives the same zero vector as the middle slice 4, so the result
    // alone does not tell a caller that the index was wrong.
    EXPECT_EQ(ImageTrackingHelper::GetDirectionToCenter(9), eng::Vector2(0, 0));
    EXPECT_EQ(ImageTrackingHelper::GetDirectionToCenter(-1), eng::Vector2(0, 0));
}

TEST(ImageTrackingHelperSlicing, OnlyParentAndSlicesZeroToEightAreNamesOfTheHelper) {
    struct Case {
        const char* name;
        bool valid;
        const char* id;
        bool parent;
        int slice;
    };
    // One digit from 0 to 8 is the only spelling of a slice: "08" is refused although its value is
    // in range. The word "parent" is case sensitive, the id may not be empty, and a second colon
    // spoils the name. A parent carries slice -1.
    const Case cases[] = {
        {"wall:parent", true, "wall", true, -1}, {"wall:0", true, "wall", false, 0},
        {"wall:8", true, "wall", false, 8},      {"wall:9", false, "", false, -1},
        {"wall:08", false, "", false, -1},       {"wall:-1", false, "", false, -1},
        {"wall:x", false, "", false, -1},        {"wall:", false, "", false, -1},
        {"wall", false, "", false, -1},          {":parent", false, "", false, -1},
        {"wall:parent:1", false, "", false, -1}, {"wall:Parent", false, "", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto part = ImageTrackingHelper::ParseName(c.name);
        ASSERT_EQ(part.has_value(), c.valid);
        // A refused name has no parts to compare; the remaining columns of such a row are only
        // filler.
        if (!part) continue;
        EXPECT_EQ(part->id, c.id);
        EXPECT_EQ(part->parent, c.parent);
        EXPECT_EQ(part->slice, c.slice);
    }
}

class ImageTrackingHelperTest : public test::XrFixture {
protected:
    // A helper for the target "wall" (a 30 x 30 picture) whose marker shows its state; the
    // pictures are registered when it returns.
    void StartHelper(bool updatePosition) {
        test::Staged markerStage(*sessionObject->GetScene(), "Marker");
        marker = &markerStage.object;
        test::Staged staged(*sessionObject->GetScene(), "Helper");
        helper = &staged.Add<ImageTrackingHelper>();
        // The fields have to be in place before Wake, because the helper starts learning the
        // pictures from them.
        helper->imageManager = images;
        TrackedImageData data;
        data.Id = "wall";
        data.Texture = std::make_shared<eng::Image>(30, 30, eng::PixelFormat::Rgb24);
        data.Prefab = marker;
        data.UpdatePosition = updatePosition;
        data.UpdateRotation = true;
        data.OffsetPosition = {0, 0.1f, 0};
        // The marker is shown and hidden from inside this callback, so its active state also tells
        // whether the callback ran. The calls are kept in order, which lets the tests spot one too
        // many.
        data.OnStateChanged.Add([this](const std::string& id, bool tracked) {
            calls.push_back(id + (tracked ? " tracked" : " lost"));
            helper->PrefabDisplay(id, tracked);
        });
        // The list receives a copy, so later reads of the entry must go through Data() and not
        // through this local variable.
        helper->TrackedImages.push_back(data);
        staged.Wake();
        Frames(60);
        // Ten is one whole picture plus nine slices. A failed assertion here leaves only this
        // function, not the test that called it, so the test would go on with a half-filled
        // library.
        ASSERT_EQ(helper->ImageLibrary ? helper->ImageLibrary->Count() : 0, 10);
    }
    TrackedImageData& Data() { return helper->TrackedImages.front(); }
    // Where slice `index` seen at `pose` puts the picture's centre (slices are 0.5 m apart).
    static eng::Vector3 CentreFrom(int index, const eng::Pose& pose) {
        eng::Vector2 d = ImageTrackingHelper::GetDirectionToCenter(index);
        // On the picture's plane, Right() is its right and Forward() its top. For slice 0 at
        // `facing`, the direction (1, -1) leads from (0.2, 0.1, 2) half a metre right and half a
        // metre down, to (0.7, -0.4, 2).
        return pose.position + d.x * pose.Right() * 0.5f + d.y * pose.Forward() * 0.5f;
    }
    static void ExpectNear(eng::Vector3 a, eng::Vector3 b) {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    }

    ImageTrackingHelper* helper = nullptr;
    eng::SceneObject* marker = nullptr;
    std::vector<std::string> calls;
    // Upright in front of the camera: the picture's face toward the camera, its top up.
    const eng::Pose facing{{0.2f, 0.1f, 2}, eng::Quaternion::Euler(-90, 0, 0)};
};

TEST_F(ImageTrackingHelperTest, TheWholePictureAndItsNineSlicesAreLearntInOrderWithTheirWidths) {
    StartHelper(true);
    EXPECT_EQ(helper->ImageLibrary, images->referenceLibrary());
    auto learnt = helper->ImageLibrary->Images();
    ASSERT_EQ(learnt.size(), 10u);
    EXPECT_EQ(learnt[0].name, "wall:parent");
    // Three slices of 0.5 m stand side by side, so the whole is 1.5 m wide. In pixels, 30 / 3 = 10
    // for each slice.
    EXPECT_EQ(learnt[0].widthMetres, 1.5f);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // The whole picture takes index 0 in the library, so slice i sits at i + 1. The log lines
        // below state the same shift.
        EXPECT_EQ(learnt[static_cast<size_t>(i) + 1].name, "wall:" + std::to_string(i));
        EXPECT_EQ(learnt[static_cast<size_t>(i) + 1].widthMetres, 0.5f);
        EXPECT_EQ(learnt[static_cast<size_t>(i) + 1].pixelWidth, 10);
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRACKING] original index: wall:" + std::to_string(i) +
                                                           " actual index in library: " + std::to_string(i + 1)));
        // Parts and target start out as Limited, not as None, before anything has been shown.
        EXPECT_EQ(helper->StateOf("wall:" + std::to_string(i)), eng::TrackingState::Limited);
    }
    EXPECT_EQ(helper->StateOf("wall"), eng::TrackingState::Limited);
    EXPECT_EQ(helper->StateOf("wall:parent"), eng::TrackingState::Limited);
    EXPECT_TRUE(images->IsEnabled());
}

TEST_F(ImageTrackingHelperTest, ASliceTrackedWhileTheWholeIsLimitedTracksTheTargetAndCallsBackOnce) {
    StartHelper(true);
    tracker->Show("wall:0", facing);
    Frames(1);  // a picture's first frame is an added one, which the helper does not look at
    EXPECT_TRUE(calls.empty());
    Frames(1);
    ASSERT_EQ(calls, std::vector<std::string>{"wall tracked"});
    EXPECT_EQ(helper->StateOf("wall"), eng::TrackingState::Tracking);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRACKING] - Calculating center for wall:0"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRACKING] Since the index was 0, the direction is (1.00, -1.00)"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRACKING] wall True"));
    EXPECT_TRUE(log->ContainsSubstring("[TRACKING] - wall is being placed to ("));
    EXPECT_TRUE(marker->ActiveSelf());
    // Lying flat, turned to face a viewer looking along +z, lifted by the offset.
    ExpectNear(marker->GetTransform().Position(), CentreFrom(0, facing) + eng::Vector3(0, 0.1f, 0));
    EXPECT_EQ(marker->GetTransform().Rotation(), eng::Quaternion::Euler(90, 180, 0));

    // The whole picture tracked as well: the target stays tracked, no second call.
    tracker->Show("wall:parent", facing);
    Frames(2);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info,
                              "[TRACKING] wall - It was a parent, so we don't need to calculate anything."));

    // Both parts go in the same frame. One frame is enough this time, because the pictures are
    // already known and arrive as updates.
    tracker->Hide("wall:0");
    tracker->Hide("wall:parent");
    Frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"wall tracked", "wall lost"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "[TRACKING] wall False"));
    EXPECT_FALSE(marker->ActiveSelf());
}

TEST_F(ImageTrackingHelperTest, WithUpdatePositionOffTheFirstCentreStaysForGood) {
    const eng::Pose moved{{0.8f, 0.1f, 2.5f}, eng::Quaternion::Euler(-90, 10, 0)};
    for (bool updatePosition : {true, false}) {
        SCOPED_TRACE(updatePosition ? "UpdatePosition on" : "UpdatePosition off");
        log->Clear();
        StartHelper(updatePosition);
        // The middle slice has direction (0, 0), so its own position is the centre and the marker
        // is expected at (0.2, 0.2, 2), the offset included.
        tracker->Show("wall:4", facing);
        Frames(2);
        ExpectNear(marker->GetTransform().Position(), CentreFrom(4, facing) + eng::Vector3(0, 0.1f, 0));
        tracker->Show("wall:4", moved);
        Frames(2);
        const eng::Pose& expected = updatePosition ? moved : facing;
        ExpectNear(marker->GetTransform().Position(), CentreFrom(4, expected) + eng::Vector3(0, 0.1f, 0));
        // Another slice, seen elsewhere, moves the centre only with UpdatePosition on.
        tracker->Show("wall:2", moved);
        Frames(2);
        // Slice 4 is still tracked at this point. With updates on, the expected centre is the one
        // slice 2 implies by itself, not a mean of the two slices.
        const eng::Vector3 centre = updatePosition ? CentreFrom(2, moved) : CentreFrom(4, facing);
        ExpectNear(marker->GetTransform().Position(), centre + eng::Vector3(0, 0.1f, 0));
        EXPECT_EQ(Data().PositionSet, !updatePosition);
        EXPECT_EQ(log->Contains(eng::LogLevel::Info, "[TRACKING] wall is currently tracked, not updating position."),
                  !updatePosition);
        // The second round starts another helper for the same id in the same scene. The pictures,
        // the helper and the marker of the first round have to go first, or they would mix with
        // the new ones.
        tracker->Forget("wall:4");
        tracker->Forget("wall:2");
        eng::Destroy(helper->GetSceneObject());
        eng::Destroy(*marker);
        Frames(1);
        calls.clear();
    }
}

TEST_F(ImageTrackingHelperTest, NamesOfOtherTargetsOrUnknownSlicesAreLeftAlone) {
    StartHelper(true);
    // The first two names are well formed but belong to an id the helper does not have. The other
    // four begin with its own id but do not parse as a part.
    const char* strangers[] = {"other:3", "other:parent", "wall:9", "wall:x", "wall", "wall:parent:1"};
    auto picture = std::make_shared<eng::Image>(8, 8, eng::PixelFormat::Rgb24);
    for (const char* name : strangers) helper->ImageLibrary->ScheduleAddImageWithValidationJob(picture, name, 0.5f);
    Frames(2);
    ASSERT_EQ(helper->ImageLibrary->Count(), 16);
    for (const char* name : strangers) tracker->Show(name, facing);
    // This is a copy taken before the tracker delivers anything, so even an added entry would show
    // up in the comparison.
    const auto statesBefore = helper->lastStates;
    // More than one frame is needed: the helper ignores the frame in which a picture is added, so
    // a single frame would prove nothing.
    Frames(3);
    EXPECT_EQ(helper->lastStates, statesBefore);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(log->ContainsSubstring("Calculating center"));
    EXPECT_TRUE(helper->parentsTransforms.empty());

    // The helper's own names still work beside them.
    tracker->Show("wall:7", facing);
    Frames(2);
    EXPECT_EQ(calls, std::vector<std::string>{"wall tracked"});
}

}  // namespace
