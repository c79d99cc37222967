#pragma once
// Layout rebuilds: an immediate one (ForceRebuildLayoutImmediate) or one marked for the next
// layout pass, which runs once a frame at the start of the Render phase.
//
// A rebuild of a rectangle applies the layout controllers of it and of every active object below
// it, the horizontal axis first, then the vertical one; per axis top-down, each object's
// ContentSizeFitter before its layout group places the children. Marking walks up to the topmost
// of the consecutive parents that carry a layout group and marks that one; marks are merged.
//
// Each rebuild is recorded (the last kRecordLimit), so tests and tools can see what asked for one.

#include <deque>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class LayoutRebuilder final : public EngineSystem {
public:
    static constexpr size_t kRecordLimit = 1024;

    struct Record {
        Ref<RectTransform> rect;
        bool immediate;
        std::uint64_t frame;
    };

    explicit LayoutRebuilder(Engine& engine);
    ~LayoutRebuilder() override;

    static LayoutRebuilder& Get() { return Engine::Current().System<LayoutRebuilder>(); }
    static void ForceRebuildLayoutImmediate(RectTransform& rect) { Get().RebuildNow(rect); }
    static void MarkLayoutForRebuild(RectTransform& rect) { Get().Mark(rect); }

    void RebuildNow(RectTransform& rect);
    void Mark(RectTransform& rect);
    // The layout pass: rebuilds what is marked.
    void PerformMarkedRebuilds();

    size_t PendingCount() const { return pending.size(); }
    bool IsMarked(const RectTransform& rect) const;
    const std::deque<Record>& Records() const { return records; }
    int ImmediateRebuildCount() const { return immediateCount; }
    int MarkedRebuildCount() const { return markedCount; }
    // How many rebuilds (of either kind) this rectangle had.
    int RebuildCount(const RectTransform& rect) const;
    void ClearRecords();

private:
    void Apply(RectTransform& rect);
    void Note(RectTransform& rect, bool immediate);

    Engine& engine;
    FrameHookId hook;
    std::vector<Ref<RectTransform>> pending;
    std::deque<Record> records;
    int immediateCount = 0;
    int markedCount = 0;
};

}  // namespace eng
