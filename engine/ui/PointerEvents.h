#pragma once
// Pointer handler interfaces. A component that implements one of them receives that event from
// PointerInput when the pointer hits a graphic on its object or below it: the handler is the
// nearest object, from the hit graphic's object up through its parents, with an active and
// enabled component implementing the interface; every such component on that object gets it.

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector2.h"

namespace eng {

struct PointerEventData {
    Vector2 position;       // where the pointer is now (screen pixels from the bottom left)
    Vector2 pressPosition;  // where it went down
    Vector2 delta;          // movement since the last event
    Ref<SceneObject> pointerCurrentRaycast;  // the object of the topmost graphic under the pointer
    Ref<SceneObject> pointerPress;           // the object that took the press
    Ref<SceneObject> pointerDrag;            // the object that takes the drag
    bool dragging = false;
    bool eligibleForClick = false;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};

class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};

class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};

class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};

}  // namespace eng
