/*
 * Collects drawing calls as commands in two lists, one for the running frame and one for calls
 * made between frames. Push picks the list and stamps the current line width; the public calls
 * then fill in their own fields. A hook in the input phase starts the new list.
 */
#include "engine/render/DebugDraw.h"

#include <utility>

namespace eng {

std::array<Vector3, 4> DebugDrawCommand::Corners() const {
    // The rectangle lies in its local xz plane, so size.y runs along z: a size of (2, 4) gives
    // half axes of 1 and 2.
    Vector3 x = rotation * Vector3(size.x * 0.5f, 0, 0);
    Vector3 z = rotation * Vector3(0, 0, size.y * 0.5f);
    return {position - x - z, position + x - z, position + x + z, position - x + z};
}

DebugDraw::DebugDraw(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::Input, [this] {
        // Clearing first makes the swap leave betweenFrames empty.
        commands.clear();
        commands.swap(betweenFrames);
    });
}

// The hook captures `this`, so it must not outlive the object.
DebugDraw::~DebugDraw() { engine.RemoveFrameHook(hook); }

DebugDrawCommand& DebugDraw::Push(DebugDrawCommand::Kind kind, Color color) {
    // The reference returned is valid only until the next command is added to the same list.
    auto& c = (engine.InFrame() ? commands : betweenFrames).emplace_back();
    c.kind = kind;
    c.color = color;
    c.lineWidth = lineWidth;
    return c;
}

void DebugDraw::Label(Vector3 position, std::string text, float size, Color color) {
    auto& c = Push(DebugDrawCommand::Kind::Label, color);
    c.position = position;
    c.text = std::move(text);
    c.extent = size;
}

void DebugDraw::WireRect(Vector3 centre, Quaternion rotation, Vector2 size, Color color) {
    auto& c = Push(DebugDrawCommand::Kind::WireRect, color);
    c.position = centre;
    c.rotation = rotation;
    c.size = size;
}

void DebugDraw::Line(Vector3 from, Vector3 to, Color color) {
    auto& c = Push(DebugDrawCommand::Kind::Line, color);
    c.position = from;
    c.end = to;
}

void DebugDraw::Cross(Vector3 centre, Color color, float halfLength) {
    auto& c = Push(DebugDrawCommand::Kind::Cross, color);
    c.position = centre;
    c.extent = halfLength;
}

std::vector<DebugDrawCommand> DebugDraw::CommandsOf(DebugDrawCommand::Kind kind) const {
    std::vector<DebugDrawCommand> out;
    for (auto& c : commands)
        if (c.kind == kind) out.push_back(c);
    return out;
}

}  // namespace eng
