// Planes from the feed, raycasts against them, anchors attached to them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/xr/XrFixture.h"

namespace {

using eng::Pose;
using eng::Quaternion;
using eng::TrackableType;
using eng::Vector2;
using eng::Vector3;

// Walls facing the camera (which stays at the origin looking along +z): their normal (+y) points
// back at it, their local z is world up.
const Quaternion kFacing = Quaternion::Euler(-90, 0, 0);

// Two parallel walls centred on the view axis, a small one in front of a large one, with recorders
// for the plane and anchor events.
class PlanesTest : public test::XrFixture {
protected:
    PlanesTest() {
        // Extents are full side lengths, so the near wall reaches 0.5 m from its centre and the
        // far one 2 m.
        feed->planes = {{"near", Pose{{0, 0, 2}, kFacing}, {1, 1}}, {"far", Pose{{0, 0, 4}, kFacing}, {4, 4}}};
        // The handlers are attached before any test calls Frames, so the journal includes the
        // first additions.
        planes->planesChanged.Add([this](const eng::ARPlanesChangedEventArgs& e) {
            for (auto& p : e.added) journal.push_back("+" + p->sourceId);
            for (auto& p : e.updated) journal.push_back("~" + p->sourceId);
            for (auto& p : e.removed) journal.push_back("-" + p->sourceId);
        });
        anchors->anchorsChanged.Add([this](const eng::ARAnchorsChangedEventArgs& e) {
            anchorEvents.push_back({e.added.size(), e.updated.size(), e.removed.size()});
        });
    }
    // Looks a plane up by the feed's own id and gives null when it is absent. The pointer is good
    // only while the plane exists, so tests that drop a plane must not keep using it.
    eng::ARPlane* Plane(const std::string& id) const {
        for (auto& ref : planes->trackables())
            if (ref && ref->sourceId == id) return ref.Get();
        return nullptr;
    }
    // An unknown id becomes "?", which makes the comparison fail with a readable message instead
    // of dereferencing null.
    std::string NameOf(eng::TrackableId id) const {
        auto* plane = planes->GetPlane(id);
        return plane ? plane->sourceId : "?";
    }

    struct Counts {
        size_t added, updated, removed;
        bool operator==(const Counts&) const = default;
    };
    std::vector<std::string> journal;
    std::vector<Counts> anchorEvents;
};

TEST_F(PlanesTest, PlanesAreAddedUpdatedWhenTheyChangeAndRemovedWhenTheFeedDropsThem) {
    Frames();
    ASSERT_NE(Plane("near"), nullptr);
    EXPECT_EQ(Plane("near")->GetSceneObject().Parent(), trackablesObject);
    EXPECT_EQ(Plane("far")->extents, (Vector2{4, 4}));
    EXPECT_TRUE(Plane("far")->GetSceneObject().GetTransform().Position() == (Vector3{0, 0, 4}));
    // Two frames without changes must add nothing to the journal, which the exact list below
    // confirms.
    Frames(2);
    feed->planes[1].extents = {5, 4};
    Frames();
    // A Ref turns empty when its object is destroyed, so it can be tested after the removal where
    // a raw pointer could not.
    eng::Ref<eng::SceneObject> nearObject = &Plane("near")->GetSceneObject();
    feed->planes.erase(feed->planes.begin());
    Frames();
    EXPECT_EQ(journal, (std::vector<std::string>{"+near", "+far", "~far", "-near"}));
    EXPECT_FALSE(nearObject) << "a removed plane's object goes";
    EXPECT_EQ(planes->trackables().size(), 1u);
}

// Points are in world space. With 1 x 1 extents the limit is 0.5 m either way, so 0.49 is inside
// and 0.51 outside; the walls' local z is world up, so the last point tests the second extent.
TEST_F(PlanesTest, ContainsOnPlaneTestsTheRectangleOfTheExtents) {
    Frames();
    auto* near = Plane("near");
    EXPECT_TRUE(near->ContainsOnPlane({0.49f, 0.49f, 2}));
    EXPECT_FALSE(near->ContainsOnPlane({0.51f, 0, 2}));
    EXPECT_FALSE(near->ContainsOnPlane({0, -0.51f, 2}));
}

TEST_F(PlanesTest, RaycastsHitPlanesByMaskNearestFirst) {
    Frames();
    // 64 x 48 pixels, 60 degrees: the screen's centre looks along +z; 12 pixels above it the ray
    // rises tan(30) / 2 per metre, which leaves the near wall's rectangle (0.58 m up at 2 m).
    const float rise = std::tan(30.0f * 3.14159265f / 180.0f) / 2;
    struct Hit {
        std::string plane;
        TrackableType type;
        float distance;
    };
    struct Case {
        const char* what;
        Vector2 screen;
        TrackableType mask;
        std::vector<Hit> expected;
    };
    // Distances run along the slanted ray, not along z: about 2.08 m to the near wall and twice
    // that to the far one.
    const float slanted2 = 2 * std::sqrt(1 + rise * rise), slanted4 = 2 * slanted2;
    // A plane gives one hit, even when several kinds in the mask fit, and its type says which kind
    // was reported: the polygon for All at the centre, infinity where the ray misses the
    // rectangle. Order goes by distance alone, so an infinity hit on the near wall precedes a
    // polygon hit on the far one.
    const std::vector<Case> cases = {
        {"centre, every kind",
         {32, 24},
         TrackableType::All,
         {{"near", TrackableType::PlaneWithinPolygon, 2}, {"far", TrackableType::PlaneWithinPolygon, 4}}},
        {"centre, bounds",
         {32, 24},
         TrackableType::PlaneWithinBounds,
         {{"near", TrackableType::PlaneWithinBounds, 2}, {"far", TrackableType::PlaneWithinBounds, 4}}},
        {"centre, feature points only", {32, 24}, TrackableType::FeaturePoint, {}},
        {"above the near wall, polygon",
         {32, 36},
         TrackableType::PlaneWithinPolygon,
         {{"far", TrackableType::PlaneWithinPolygon, slanted4}}},
        {"above the near wall, polygon or infinity",
         {32, 36},
         TrackableType::PlaneWithinPolygon | TrackableType::PlaneWithinInfinity,
         {{"near", TrackableType::PlaneWithinInfinity, slanted2},
          {"far", TrackableType::PlaneWithinPolygon, slanted4}}},
        {"below the near wall, infinity",
         {32, 12},
         TrackableType::PlaneWithinInfinity,
         {{"near", TrackableType::PlaneWithinInfinity, slanted2},
          {"far", TrackableType::PlaneWithinInfinity, slanted4}}},
    };
    std::vector<eng::ARRaycastHit> hits;
    for (auto& c : cases) {
        // The same vector serves all cases, so a raycast must also drop old hits: the feature
        // point case expects none right after a case with two.
        bool any = raycasts->Raycast(c.screen, hits, c.mask);
        EXPECT_EQ(any, !c.expected.empty()) << c.what;
        ASSERT_EQ(hits.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(NameOf(hits[i].trackableId), c.expected[i].plane) << c.what << " #" << i;
            EXPECT_EQ(hits[i].hitType, c.expected[i].type) << c.what << " #" << i;
            EXPECT_NEAR(hits[i].distance, c.expected[i].distance, 1e-4f) << c.what << " #" << i;
            auto* plane = planes->GetPlane(hits[i].trackableId);
            EXPECT_TRUE(hits[i].pose.rotation == plane->GetSceneObject().GetTransform().Rotation()) << c.what;
            // The plane's local y is its normal, so y = 0 there means that the hit lies on the
            // plane.
            EXPECT_NEAR(plane->GetSceneObject().GetTransform().InverseTransformPoint(hits[i].pose.position).y, 0, 1e-4f)
                << c.what << ": on the plane";
        }
    }
    // Screen y grows upward: the point above the centre hits the far wall above its centre.
    raycasts->Raycast(Vector2{32, 36}, hits, TrackableType::PlaneWithinPolygon);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].pose.position.y, 4 * rise, 1e-4f);
}

TEST_F(PlanesTest, RaycastsFollowTheCameraAndNeedAFrame) {
    std::vector<eng::ARRaycastHit> hits;
    EXPECT_FALSE(raycasts->Raycast(Vector2{32, 24}, hits)) << "no frame yet";
    // At x = 1.5 the ray passes the near wall, which ends at 0.5, and meets the far one, which
    // reaches 2.
    feed->poseAt = [](double) { return Pose{{1.5f, 0, 0}, Quaternion::Identity}; };
    Frames();
    ASSERT_TRUE(raycasts->Raycast(Vector2{32, 24}, hits, TrackableType::PlaneWithinPolygon));
    ASSERT_EQ(hits.size(), 1u) << "1.5 m to the side only the far wall is under the centre";
    EXPECT_EQ(NameOf(hits[0].trackableId), "far");
    EXPECT_TRUE(hits[0].pose.position == (Vector3{1.5f, 0, 4}));
    // A world ray from behind a wall, away from it, hits nothing.
    EXPECT_FALSE(raycasts->Raycast(eng::Ray({0, 0, 5}, {0, 0, 1}), hits, TrackableType::Planes));
}

// Follows three anchors, one on each wall and one on an object of its own, through adding, moving
// and the three ways they can end up gone or refused: their object destroyed, their plane dropped,
// the session stopped.
TEST_F(PlanesTest, AnchorsHangFromPlanesAndAreRemovedOnceTheirObjectsAreGone) {
    Frames();
    auto* near = Plane("near");
    auto* far = Plane("far");
    // Off the wall's centre, so the position check would catch an anchor placed at the plane's
    // origin instead of the given pose.
    const Pose onNear{{0.2f, 0.1f, 2}, kFacing};
    auto* a = anchors->AttachAnchor(*near, onNear);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSceneObject().Name(), "Anchor");
    EXPECT_EQ(a->GetSceneObject().Parent(), &near->GetSceneObject());
    EXPECT_EQ(a->attachedPlane, near->trackableId);
    EXPECT_TRUE(a->GetSceneObject().GetTransform().Position() == onNear.position);
    ASSERT_NE(anchors->AttachAnchor(*far, Pose{{0, 0, 4}, kFacing}), nullptr);
    auto& looseObject = engine->Scenes().GetSceneByName("AR")->CreateRoot("Loose");
    auto* loose = anchors->AddAnchor(looseObject);
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(loose->attachedPlane);
    EXPECT_EQ(anchors->AddAnchor(looseObject), loose) << "one anchor per object";
    EXPECT_TRUE(anchorEvents.empty()) << "changes come with the next AR frame";

    Frames();
    EXPECT_EQ(anchorEvents.back(), (Counts{3, 0, 0}));
    // The plane moves: its anchor with it.
    feed->planes[0].pose.position = {0, 0, 3};
    Frames();
    // The anchor's object is a child of the plane's, so the wall's move from 2 m to 3 m carries it
    // along.
    EXPECT_NEAR(a->GetSceneObject().GetTransform().Position().z, 3, 1e-5f);

    // Taken before the destroy, since the raw pointer must not be used once the object is gone.
    eng::Ref<eng::ARAnchor> destroyed = a;
    eng::Destroy(a->GetSceneObject());
    Frames();  // the destroy happens at the end of this frame
    // The object still existed when the anchors were reported, so all three count as updated,
    // moved or not; the removal shows one frame later.
    EXPECT_EQ(anchorEvents.back(), (Counts{0, 3, 0}));
    Frames();
    EXPECT_EQ(anchorEvents.back(), (Counts{0, 2, 1}));
    EXPECT_FALSE(destroyed);

    // The feed drops the far wall: the anchor goes with the plane's object.
    feed->planes.pop_back();
    // Two frames are needed: the plane goes with its object and the anchor below it, then the
    // anchor manager reports the loss. Of the two anchors left, the loose one is updated and the
    // far wall's removed.
    Frames(2);
    EXPECT_EQ(anchorEvents.back(), (Counts{0, 1, 1}));
    ASSERT_EQ(anchors->trackables().size(), 1u);
    EXPECT_EQ(anchors->trackables()[0], eng::Ref<eng::ARAnchor>(loose));

    session->SetEnabled(false);
    Frames();
    // The near plane is still listed after the session stops, which the dereference relies on; it
    // is the stopped session that makes both calls return null.
    EXPECT_EQ(anchors->AttachAnchor(*Plane("near"), onNear), nullptr) << "the session is not running";
    EXPECT_EQ(anchors->AddAnchor(engine->Scenes().GetSceneByName("AR")->CreateRoot("Other")), nullptr);
}

}  // namespace
