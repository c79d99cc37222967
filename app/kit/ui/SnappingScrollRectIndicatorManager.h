#pragma once
// A row of page dots that follows a snapping view: one dot per item (dot k from the left stands
// for item k), the current item's dot selected. The dots come from a pool, ten made in advance
// and ten more whenever it runs dry; a dot handed out becomes the first sibling, a dot given back
// is deactivated.
//
// Follows the view's events: OnPointsRecalculated spawns the dots, OnIndexChanged selects with a
// fade, OnIndexForced (SetIndexInstantly) selects at once. An index outside the dots is logged and
// changes nothing.

#include <functional>
#include <vector>

#include "app/foundation/Pool.h"
#include "app/kit/ui/SnappingScroll.h"
#include "app/kit/ui/SnappingScrollRectIndicator.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class SceneObject;
}

namespace Kit::UI {

class SnappingScrollRectIndicatorManager : public eng::Behaviour {
public:
    // Builds one dot under `parent` (the manager's object) and returns it.
    using IndicatorTemplate = std::function<SnappingScrollRectIndicator*(eng::SceneObject& parent)>;

    static constexpr int kPoolStep = 10;

    // The followed view (a strip or a carousel).
    eng::Ref<SnappingScroll> SnappingScrollRect;
    IndicatorTemplate IndicatorPrefab;

    bool IsInitialized() const { return isInitialized; }
    int LastIndex() const { return lastIndex; }

    void VisitFields(eng::FieldVisitor& v) override;

    virtual void Initialize();
    virtual void SpawnIndicators(int childCount);
    virtual void OnIndexChanged(int index, bool force);

    // The dots in use, dot k for item k.
    const std::vector<eng::Ref<SnappingScrollRectIndicator>>& Indicators() const { return indicators; }
    const Tools::Pool<eng::Ref<SnappingScrollRectIndicator>>& IndicatorPool() const { return indicatorPool; }

protected:
    void Awake() override;

private:
    int lastIndex = 0;
    Tools::Pool<eng::Ref<SnappingScrollRectIndicator>> indicatorPool;
    std::vector<eng::Ref<SnappingScrollRectIndicator>> indicators;
    bool isInitialized = false;
};

}  // namespace Kit::UI
