/*
 * Runs layout over the objects below a rectangle, either at once or from a queue that a Render
 * phase hook empties. Both ways record the rebuild first and then walk down the hierarchy twice,
 * finishing the horizontal axis before starting the vertical one.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/ComponentTypeCache.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/LayoutGroup.h"

namespace eng {

namespace {
HorizontalOrVerticalLayoutGroup* GroupOn(const SceneObject& o) {
    auto* g = ComponentTypeCache<HorizontalOrVerticalLayoutGroup>::Find(o);
    return g && g->IsEnabled() ? g : nullptr;
}

void ApplyAxis(SceneObject& object, int axis) {
    if (!object.ActiveInHierarchy()) return;
    auto [fitter, group] = ComponentTypeCache<ContentSizeFitter, HorizontalOrVerticalLayoutGroup>::FindAll(object);
    // The order matters: the group places its children by the size the fitter has just set, and
    // each child is visited only after its parent has sized it.
    if (fitter && fitter->IsEnabled()) fitter->SetLayout(axis);
    if (group && group->IsEnabled()) group->SetLayout(axis);
    for (size_t i = 0; i < object.ChildCount(); ++i) ApplyAxis(object.Child(i), axis);
}
}  // namespace

LayoutRebuilder::LayoutRebuilder(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Render, [this] { PerformMarkedRebuilds(); });
}

// The hook captures `this`, so it must not outlive the rebuilder.
LayoutRebuilder::~LayoutRebuilder() { engine.RemoveFrameHook(hook); }

void LayoutRebuilder::Apply(RectTransform& rect) {
    ApplyAxis(rect.GetSceneObject(), 0);
    ApplyAxis(rect.GetSceneObject(), 1);
}

void LayoutRebuilder::Note(RectTransform& rect, bool immediate) {
    (immediate ? immediateCount : markedCount)++;
    records.push_back({Ref<RectTransform>(rect), immediate, engine.GetTime().frameCount});
    // Only the oldest record is dropped, while the two counters keep running, so RebuildCount can
    // fall behind them.
    if (records.size() > kRecordLimit) records.pop_front();
}

void LayoutRebuilder::RebuildNow(RectTransform& rect) {
    Note(rect, true);
    Apply(rect);
}

void LayoutRebuilder::Mark(RectTransform& rect) {
    RectTransform* root = &rect;
    // The climb ends at the first parent without an enabled group. A parent with a group but no
    // rectangle is passed through without becoming the root.
    for (auto* parent = rect.GetSceneObject().Parent(); parent && GroupOn(*parent); parent = parent->Parent())
        if (auto* r = ComponentTypeCache<RectTransform>::Find(*parent)) root = r;
    if (!IsMarked(*root)) pending.emplace_back(root);
}

bool LayoutRebuilder::IsMarked(const RectTransform& rect) const {
    return std::any_of(pending.begin(), pending.end(), [&](auto& r) { return r.Get() == &rect; });
}

void LayoutRebuilder::PerformMarkedRebuilds() {
    // The queue is taken out before the loop, so a mark made during the pass lands in the emptied
    // queue and waits for the next pass.
    auto marked = std::move(pending);
    pending.clear();
    for (auto& ref : marked) {
        // A reference that no longer resolves is skipped and leaves no record.
        if (auto* rect = ref.Get()) {
            Note(*rect, false);
            Apply(*rect);
        }
    }
}

int LayoutRebuilder::RebuildCount(const RectTransform& rect) const {
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](auto& r) { return r.rect.Get() == &rect; }));
}

void LayoutRebuilder::ClearRecords() {
    records.clear();
    immediateCount = 0;
    markedCount = 0;
}

}  // namespace eng
