#pragma once
// A test tool: a touch that begins on a plane attaches an anchor there and hangs an instance of
// AnchorPrefab under it. RemoveAllAnchors takes them all away again.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/prefab/ObjectTemplate.h"
#include "engine/prefab/PrefabLibrary.h"
#include "engine/xr/ARAnchor.h"
#include "engine/xr/ARAnchorManager.h"
#include "engine/xr/ARPlaneManager.h"
#include "engine/xr/ARRaycastManager.h"

class TestAnchorCreator : public eng::Behaviour {
public:
    // Where the templates are built, so that the descriptions they name resolve (the downloaded
    // content's library); a private, empty one when unset. Not owned.
    eng::PrefabLibrary* templateLibrary = nullptr;
    static inline std::vector<eng::ARRaycastHit> s_Hits;

    const std::shared_ptr<eng::ObjectTemplate>& AnchorPrefab() const { return m_AnchorPrefab; }
    void SetAnchorPrefab(std::shared_ptr<eng::ObjectTemplate> value) { m_AnchorPrefab = std::move(value); }
    const std::vector<eng::Ref<eng::ARAnchor>>& AnchorPoints() const { return m_AnchorPoints; }

    void VisitFields(eng::FieldVisitor& v) override;

    void RemoveAllAnchors();

protected:
    void Awake() override;
    void Update() override;

private:
    eng::PrefabLibrary& Templates() { return templateLibrary ? *templateLibrary : templates; }
    void CreateAnchorAt(eng::Vector2 screenPoint);

    std::shared_ptr<eng::ObjectTemplate> m_AnchorPrefab;
    std::vector<eng::Ref<eng::ARAnchor>> m_AnchorPoints;
    eng::Ref<eng::ARRaycastManager> m_RaycastManager;
    eng::Ref<eng::ARAnchorManager> m_AnchorManager;
    eng::Ref<eng::ARPlaneManager> m_PlaneManager;
    eng::PrefabLibrary templates;  // builds when no library is given
};
