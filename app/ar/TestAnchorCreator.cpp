/*
 * Turns the first press of a frame into an anchor on the plane it hits. Update passes the press to
 * CreateAnchorAt, which raycasts, attaches the anchor and records it in m_AnchorPoints, the list
 * RemoveAllAnchors works from.
 */
#include "app/ar/TestAnchorCreator.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/PointerInput.h"

void TestAnchorCreator::VisitFields(eng::FieldVisitor& v) {
    v.Field(m_AnchorPrefab, "m_AnchorPrefab");
    Behaviour::VisitFields(v);
}

void TestAnchorCreator::Awake() {
    m_RaycastManager = GetComponent<eng::ARRaycastManager>();
    m_AnchorManager = GetComponent<eng::ARAnchorManager>();
    m_PlaneManager = GetComponent<eng::ARPlaneManager>();
}

void TestAnchorCreator::Update() {
    const auto& presses = eng::PointerInput::Get().PressesThisFrame();
    if (!presses.empty()) CreateAnchorAt(presses.front());
}

void TestAnchorCreator::CreateAnchorAt(eng::Vector2 screenPoint) {
    auto* raycaster = m_RaycastManager.Get();
    if (!raycaster || !raycaster->Raycast(screenPoint, s_Hits, eng::TrackableType::PlaneWithinPolygon)) return;
    const auto& hit = s_Hits.front();
    auto* plane = m_PlaneManager ? m_PlaneManager->GetPlane(hit.trackableId) : nullptr;
    // A missing manager or plane gives null here and ends in the same log line as a failed attach.
    auto* anchor = plane && m_AnchorManager ? m_AnchorManager->AttachAnchor(*plane, hit.pose) : nullptr;
    if (!anchor) {
        eng::Log::Info("Error creating anchor.");
        return;
    }
    if (m_AnchorPrefab) Templates().Instantiate(m_AnchorPrefab, anchor->GetSceneObject());
    m_AnchorPoints.emplace_back(anchor);
}

void TestAnchorCreator::RemoveAllAnchors() {
    // Destroying the anchor's object takes the prefab instance below it along; references already
    // dead are skipped.
    for (auto& anchor : m_AnchorPoints)
        if (auto* a = anchor.Get()) eng::Destroy(a->GetSceneObject());
    m_AnchorPoints.clear();
}
