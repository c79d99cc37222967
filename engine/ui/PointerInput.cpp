/*
 * Turns queued pointer positions into handler calls on scene objects. Down, Move and Up only
 * append to a queue; the hook registered for the Input phase runs Process, which takes the whole
 * batch and passes each entry to HandleDown, HandleMove or HandleUp. HandleDown hit-tests once and
 * keeps the press, click and drag targets, which later moves and the release read back.
 * Hit-testing lists the graphics in draw order and reads that list backwards, so the topmost comes
 * first.
 */
#include "engine/ui/PointerInput.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace eng {

namespace {

// The nearest object from `from` up with an active and enabled component implementing I.
template <class I>
SceneObject* FindHandler(SceneObject* from) {
    // An object whose matching components are all disabled does not end the search, so a press on
    // a disabled inner control can reach an enabled one above it. Opacity groups are not looked at
    // here.
    for (SceneObject* o = from; o; o = o->Parent())
        for (auto& c : o->Components())
            if (dynamic_cast<I*>(c.get()) && c->IsAlive() && c->IsActiveAndEnabled()) return o;
    return nullptr;
}

template <class I, class F>
void Execute(SceneObject* object, F&& call) {
    if (!object) return;
    // The targets are gathered before the first call because a handler may add or remove
    // components, which would upset a loop over the live list.
    std::vector<Ref<Component>> targets;
    for (auto& c : object->Components())
        if (dynamic_cast<I*>(c.get()) && c->IsAlive() && c->IsActiveAndEnabled()) targets.emplace_back(c.get());
    for (auto& target : targets) {
        auto* component = target.Get();
        // An earlier handler in this loop may have destroyed or disabled this one, so it is
        // checked again right before its call.
        if (!component || !component->IsActiveAndEnabled()) continue;
        try {
            call(*dynamic_cast<I*>(component));
        } catch (const std::exception& e) {
            Log::Error(e.what());
        }
    }
}

// Null counts as not interactable, so callers can pass a handler that was not found or is gone
// since the press.
bool Interactable(SceneObject* object) { return object && CanvasGroup::EffectiveInteractable(*object); }

// Parents are added before their children and siblings in order, which is the drawing order. An
// inactive object or a disabled canvas cuts off its whole subtree.
void CollectGraphics(SceneObject& object, std::vector<Graphic*>& out) {
    if (!object.ActiveInHierarchy()) return;
    if (auto* canvas = object.GetComponent<Canvas>(); canvas && !canvas->IsEnabled()) return;
    for (auto* g : object.GetComponents<Graphic>()) out.push_back(g);
    for (size_t i = 0; i < object.ChildCount(); ++i) CollectGraphics(object.Child(i), out);
}

// A disabled canvas is still listed here and ends the descent; CollectGraphics then takes nothing
// from it.
void CollectRootCanvases(SceneObject& object, std::vector<Canvas*>& out) {
    if (!object.ActiveInHierarchy()) return;
    if (auto* canvas = object.GetComponent<Canvas>()) {
        out.push_back(canvas);
        return;  // nested canvases draw with this one
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) CollectRootCanvases(object.Child(i), out);
}

}  // namespace

PointerInput::PointerInput(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Input, [this] { Process(); });
}

// The hook's lambda captures `this`, so it must not outlive the object.
PointerInput::~PointerInput() { engine.RemoveFrameHook(hook); }

void PointerInput::Down(Vector2 p) { queue.push_back({Kind::Down, p}); }
void PointerInput::Move(Vector2 p) { queue.push_back({Kind::Move, p}); }
void PointerInput::Up(Vector2 p) { queue.push_back({Kind::Up, p}); }

void PointerInput::Tap(Vector2 p) {
    Down(p);
    Up(p);
}

bool PointerInput::Tap(const SceneObject& object, std::string* error) {
    auto* rect = object.GetComponent<RectTransform>();
    if (!rect) {
        std::string text = "[UI] Cannot tap " + object.Name() + ": it has no RectTransform";
        Log::Error(text);
        if (error) *error = text;
        return false;
    }
    // True means only that the events were queued: the tap goes to whatever graphic is topmost at
    // this point, which may be another object covering this one.
    Tap(rect->WorldCenter());
    return true;
}

bool PointerInput::PressOrRelease(const SceneObject& object, bool down, std::string* error) {
    auto* rect = object.GetComponent<RectTransform>();
    if (!rect) {
        std::string text = "[UI] Cannot press " + object.Name() + ": it has no RectTransform";
        Log::Error(text);
        if (error) *error = text;
        return false;
    }
    if (down)
        Down(rect->WorldCenter());
    else
        Up(rect->WorldCenter());
    return true;
}

bool PointerInput::TapPath(std::string_view path) {
    auto* object = FindByPath(engine, path);
    if (!object) {
        Log::Error("[UI] Cannot tap \"{}\": there is no such object", path);
        return false;
    }
    return Tap(*object);
}

SceneObject* PointerInput::FindByPath(Engine& engine, std::string_view path) {
    if (path.empty()) return nullptr;
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto* scene : engine.Scenes().LoadedScenes()) {
        for (size_t i = 0; i < scene->RootCount(); ++i) {
            SceneObject* o = &scene->Root(i);
            // Roots may share a name: when the rest of the path fails under one, the search goes
            // on with the next.
            if (o->Name() != first) continue;
            std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
            // Takes one name off the front per turn: for "Canvas/Intro/Start", rest is
            // "Intro/Start", then "Start", then empty, and o is the result. A missing child makes
            // o null and ends the loop.
            while (o && !rest.empty()) {
                auto next = rest.find('/');
                o = o->FindChild(rest.substr(0, next));
                rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            }
            if (o) return o;
        }
    }
    return nullptr;
}

std::vector<Graphic*> PointerInput::DrawOrder() const {
    std::vector<Canvas*> roots;
    for (auto* scene : engine.Scenes().LoadedScenes())
        for (size_t i = 0; i < scene->RootCount(); ++i) CollectRootCanvases(scene->Root(i), roots);
    // The sort must be stable: canvases with equal sortingOrder keep their scene and hierarchy
    // order, so the later one stays on top.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<Graphic*> graphics;
    for (auto* canvas : roots) CollectGraphics(canvas->GetSceneObject(), graphics);
    return graphics;
}

std::vector<Graphic*> PointerInput::RaycastAll(Vector2 p) const {
    auto order = DrawOrder();
    std::vector<Graphic*> hits;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->IsRaycastHit(p)) hits.push_back(*it);
    return hits;
}

Graphic* PointerInput::Raycast(Vector2 p) const {
    auto hits = RaycastAll(p);
    return hits.empty() ? nullptr : hits.front();
}

void PointerInput::Process() {
    std::deque<Queued> events;
    events.swap(queue);  // events given by handlers wait for the next frame
    pressesThisFrame.clear();
    for (auto& e : events) {
        switch (e.kind) {
            case Kind::Down: HandleDown(e.position); break;
            case Kind::Move: HandleMove(e.position); break;
            case Kind::Up: HandleUp(e.position); break;
        }
    }
}

void PointerInput::HandleDown(Vector2 p) {
    if (pressed) {
        Log::Warning("[UI] Pointer pressed while already down; releasing the earlier press first");
        // Releasing at the last known position means HandleUp adds no move of its own.
        HandleUp(data.position);
    }
    pressesThisFrame.push_back(p);
    pressed = true;
    // A fresh record clears the delta, drag state and targets of the previous press.
    data = PointerEventData{};
    data.position = p;
    data.pressPosition = p;
    data.eligibleForClick = true;
    auto* hit = Raycast(p);
    SceneObject* over = hit ? &hit->GetSceneObject() : nullptr;
    data.pointerCurrentRaycast = over;
    SceneObject* down = FindHandler<IPointerDownHandler>(over);
    SceneObject* click = FindHandler<IPointerClickHandler>(over);
    // Without a down handler the click handler's object counts as pressed, so it can still receive
    // OnPointerUp.
    data.pointerPress = down ? down : click;
    clickHandler = click;
    data.pointerDrag = FindHandler<IDragHandler>(over);
    if (Interactable(down)) Execute<IPointerDownHandler>(down, [&](auto& h) { h.OnPointerDown(data); });
}

void PointerInput::HandleMove(Vector2 p) {
    data.delta = p - data.position;
    data.position = p;
    if (!pressed) return;
    auto* drag = data.pointerDrag.Get();
    if (!drag) return;
    if (!data.dragging) {
        // Only a shorter distance returns: with a threshold of 10 and a press at (100, 100), a
        // move to (106, 108) is exactly 10 away and begins the drag.
        if (Vector2::Distance(p, data.pressPosition) < dragThreshold) return;
        data.dragging = true;
        data.eligibleForClick = false;
        Execute<IBeginDragHandler>(drag, [&](auto& h) { h.OnBeginDrag(data); });
    }
    // The target is read again because OnBeginDrag may have destroyed or changed it. The move that
    // begins a drag also delivers its first OnDrag.
    Execute<IDragHandler>(data.pointerDrag.Get(), [&](auto& h) { h.OnDrag(data); });
}

void PointerInput::HandleUp(Vector2 p) {
    if (!pressed) {
        Log::Warning("[UI] Pointer released without a press; ignored");
        return;
    }
    // A release at a new point counts as a move first, so it can begin a drag and cancel the click
    // by itself.
    if (!(p == data.position)) HandleMove(p);
    // Cleared before the handlers run, so IsPressed is already false inside them.
    pressed = false;
    data.delta = Vector2::Zero;
    auto* hit = Raycast(p);
    SceneObject* over = hit ? &hit->GetSceneObject() : nullptr;
    data.pointerCurrentRaycast = over;
    SceneObject* press = data.pointerPress.Get();
    if (Interactable(press)) Execute<IPointerUpHandler>(press, [&](auto& h) { h.OnPointerUp(data); });
    SceneObject* click = clickHandler.Get();
    // The handlers are compared, not the graphics: pressing a button's icon and releasing on its
    // background still clicks if both lead up to the same object.
    if (click && data.eligibleForClick && FindHandler<IPointerClickHandler>(over) == click && Interactable(click))
        Execute<IPointerClickHandler>(click, [&](auto& h) { h.OnPointerClick(data); });
    if (data.dragging) Execute<IEndDragHandler>(data.pointerDrag.Get(), [&](auto& h) { h.OnEndDrag(data); });
    data.dragging = false;
    clickHandler.Reset();
}

}  // namespace eng
