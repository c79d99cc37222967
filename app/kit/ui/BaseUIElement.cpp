/*
 * Lays out an element's rectangle, the ones below it or those of all loaded scenes through
 * LayoutRebuilder, and runs delayed actions as coroutines. The forced rebuilds happen during the
 * call, while the marked ones wait for a layout pass. The methods for the element's own rectangle
 * do nothing when it has none.
 */
#include "app/kit/ui/BaseUIElement.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RectTransform.h"

namespace Kit::UI {

namespace {
// `action` is taken by value so that the coroutine keeps its own copy across the wait; a reference
// could dangle once the caller has returned. An empty function throws std::bad_function_call when
// it is reached.
eng::Sequence AfterNextFrame(std::function<void()> action) {
    co_await eng::NextFrame();
    action();
}

eng::Sequence AtEndOfFrame(std::function<void()> action) {
    co_await eng::EndOfFrame();
    action();
}
}  // namespace

eng::RectTransform* BaseUIElement::GetRectTransform() const { return GetComponent<eng::RectTransform>(); }

void BaseUIElement::Rebuild() {
    if (auto* rect = GetRectTransform()) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

void BaseUIElement::RebuildAllChildren() {
    Rebuild();
    auto rects = GetSceneObject().GetComponentsInChildren<eng::RectTransform>();
    for (auto it = rects.rbegin(); it != rects.rend(); ++it) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(**it);
}

void BaseUIElement::MarkForRebuild() {
    if (auto* rect = GetRectTransform()) eng::LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

void BaseUIElement::MarkAllTransformsForRebuild() {
    Rebuild();
    for (auto* rect : GetSceneObject().GetComponentsInChildren<eng::RectTransform>())
        eng::LayoutRebuilder::MarkLayoutForRebuild(*rect);
}

// Uses nothing of this element, so the result is the same whichever element it is called on.
void BaseUIElement::RebuildAllTransforms() {
    for (auto* scene : eng::Engine::Current().Scenes().LoadedScenes())
        for (size_t i = 0; i < scene->RootCount(); ++i)
            for (auto* rect : scene->Root(i).GetComponentsInChildren<eng::RectTransform>())
                eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
}

eng::SequenceHandle BaseUIElement::WaitOneFrame(std::function<void()> action) {
    return StartSequence(AfterNextFrame(std::move(action)));
}

eng::SequenceHandle BaseUIElement::WaitForEndOfFrame(std::function<void()> action) {
    return StartSequence(AtEndOfFrame(std::move(action)));
}

}  // namespace Kit::UI
