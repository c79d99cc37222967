/*
 * Keeps a row of dots in step with a snapping view. Initialize subscribes to the view and prepares
 * a pool; a new item count rebuilds the row through SpawnIndicators, and an index event recolours
 * it through OnIndexChanged. The count has to arrive before the index, since an index without a
 * dot is only logged.
 */
#include "app/kit/ui/SnappingScrollRectIndicatorManager.h"

#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace Kit::UI {

void SnappingScrollRectIndicatorManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(SnappingScrollRect, "SnappingScrollRect");
    eng::Behaviour::VisitFields(v);
}

void SnappingScrollRectIndicatorManager::Awake() {
    if (!isInitialized) Initialize();
}

void SnappingScrollRectIndicatorManager::Initialize() {
    // Set first, so that when Initialize is called ahead of Awake, Awake does not subscribe a
    // second time.
    isInitialized = true;
    if (!SnappingScrollRect) {
        eng::Log::Error("[UI] {}: no snapping view set for the page dots", GetSceneObject().Name());
        return;
    }
    lastIndex = SnappingScrollRect->CurrentIndex();
    SnappingScrollRect->OnIndexChanged.Add(*this, [this](int index) { OnIndexChanged(index, false); });
    SnappingScrollRect->OnIndexForced.Add(*this, [this](int index) { OnIndexChanged(index, true); });
    SnappingScrollRect->OnPointsRecalculated.Add(*this, [this](int count) { SpawnIndicators(count); });

    if (!IndicatorPrefab) {
        eng::Log::Error("[UI] {}: no page dot template set", GetSceneObject().Name());
        return;
    }
    indicatorPool.AutoExpand = true;
    indicatorPool.ExpansionStep = kPoolStep;
    // The factory has to be in place before CreateElements below asks for the first dots. A new
    // dot starts in the off colour without a fade.
    indicatorPool.SetFactory([this] {
        eng::Ref<SnappingScrollRectIndicator> dot(IndicatorPrefab(GetSceneObject()));
        if (dot) dot->DeselectInstantly();
        return dot;
    });
    indicatorPool.OnFree([](const eng::Ref<SnappingScrollRectIndicator>& dot) {
        if (dot) dot->GetSceneObject().SetActive(false);
    });
    indicatorPool.OnUse([](const eng::Ref<SnappingScrollRectIndicator>& dot) {
        if (!dot) return;
        dot->GetSceneObject().SetActive(true);
        dot->GetSceneObject().SetSiblingIndex(0);
    });
    indicatorPool.CreateElements(kPoolStep);
}

void SnappingScrollRectIndicatorManager::SpawnIndicators(int childCount) {
    if (!IndicatorPrefab) return;
    // All dots go back before any is taken, so the row reuses them and the pool grows only when
    // the count exceeds what it holds.
    indicatorPool.ReturnAll();
    indicators.clear();
    // Dots taken as A, B, C end up as siblings C, B, A, because each goes to the front. The list
    // is therefore reversed to C, B, A, and index 0 is the first sibling.
    for (int i = 0; i < childCount; ++i) {
        eng::Ref<SnappingScrollRectIndicator> dot;
        if (!indicatorPool.GetElement(dot) || !dot) {
            eng::Log::Error("[UI] {}: page dot {} of {} could not be made", GetSceneObject().Name(), i, childCount);
            break;
        }
        indicators.push_back(dot);
    }
    // Each dot taken became the first sibling: the last one taken is the leftmost, item 0's.
    std::reverse(indicators.begin(), indicators.end());
}

void SnappingScrollRectIndicatorManager::OnIndexChanged(int index, bool force) {
    int count = static_cast<int>(indicators.size());
    // With 3 dots, index 3 or -1 stops here: the dots and lastIndex stay as they were.
    if (index < 0 || index >= count) {
        eng::Log::Info("[UI] <b>Error</b>: handling Snapping Scroll Rect Indicators (index: {}, lastIndex: {}, count: {})",
                       index, lastIndex, count);
        return;
    }
    // Scans the whole row instead of only the dot at lastIndex: a pooled dot keeps its selected
    // state when it is returned, so after a rebuild it may stand for another item and must be
    // cleared here.
    for (int k = 0; k < count; ++k) {
        auto* dot = indicators[static_cast<size_t>(k)].Get();
        if (!dot) continue;
        if (k == index) {
            if (force) dot->SelectInstantly();
            else dot->Select();
        } else if (dot->IsSelected()) {
            if (force) dot->DeselectInstantly();
            else dot->Deselect();
        }
    }
    // Used only in the log message above; the choice of dots does not depend on it.
    lastIndex = index;
}

}  // namespace Kit::UI
