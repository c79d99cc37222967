#pragma once
// The debug overlay: immediate-mode drawing in world space (labels, wire rectangles, lines,
// crosses), recorded as commands, one list per frame.
//
//   auto& draw = eng::DebugDraw::Get();
//   eng::DebugDraw::LineWidthScope wide(draw, 3);       // every command in this scope is 3 px wide
//   draw.Label(image.Position(), "Poster", 50, eng::Color::Green);
//   draw.WireRect(image.Position(), image.Rotation(), size, eng::Color::Green);
//
// A frame's commands are those drawn since the start of that frame: the list is cleared in the
// input phase, so after Engine::Step the list holds what the frame drew (tests and the host's
// renderer read it then). Commands drawn outside a frame go into the next frame's list.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace eng {

struct DebugDrawCommand {
    enum class Kind { Label, WireRect, Line, Cross };

    Kind kind = Kind::Line;
    Color color;
    float lineWidth = 1;
    Vector3 position;  // the label's anchor, the rectangle's or cross's centre, the line's start
    Vector3 end;       // the line's end
    Quaternion rotation = Quaternion::Identity;  // the rectangle's
    Vector2 size;      // the rectangle's size along its local x and z (the face of an image)
    float extent = 0;  // the label's text size, the cross's half length (metres)
    std::string text;  // the label's

    // The rectangle's corners in the world, counter-clockwise seen from its +y side:
    // (-x, -z), (+x, -z), (+x, +z), (-x, +z).
    std::array<Vector3, 4> Corners() const;
};

class DebugDraw final : public EngineSystem {
public:
    explicit DebugDraw(Engine& engine);
    ~DebugDraw() override;
    DebugDraw(const DebugDraw&) = delete;
    DebugDraw& operator=(const DebugDraw&) = delete;

    static DebugDraw& Get() { return Engine::Current().System<DebugDraw>(); }

    // The width (pixels) of what is drawn next; 1 at the start.
    float LineWidth() const { return lineWidth; }
    void SetLineWidth(float width) { lineWidth = width; }

    // Sets a line width for its own lifetime and puts the previous one back.
    class LineWidthScope {
    public:
        LineWidthScope(DebugDraw& drawIn, float width) : draw(drawIn), previous(drawIn.LineWidth()) {
            draw.SetLineWidth(width);
        }
        ~LineWidthScope() { draw.SetLineWidth(previous); }
        LineWidthScope(const LineWidthScope&) = delete;
        LineWidthScope& operator=(const LineWidthScope&) = delete;

    private:
        DebugDraw& draw;
        float previous;
    };

    // A text at a world point, facing the viewer; `size` is the text's height.
    void Label(Vector3 position, std::string text, float size, Color color);
    // A rectangle outline of `size` (local x by local z) centred at `centre`, turned by `rotation`.
    void WireRect(Vector3 centre, Quaternion rotation, Vector2 size, Color color);
    void Line(Vector3 from, Vector3 to, Color color);
    // Three axis-aligned strokes through `centre`, each `halfLength` to either side.
    void Cross(Vector3 centre, Color color, float halfLength = 0.05f);

    // This frame's commands, in the order drawn.
    const std::vector<DebugDrawCommand>& Commands() const { return commands; }
    // The commands of one kind (copies), for readers that look at one kind only.
    std::vector<DebugDrawCommand> CommandsOf(DebugDrawCommand::Kind kind) const;

private:
    DebugDrawCommand& Push(DebugDrawCommand::Kind kind, Color color);

    Engine& engine;
    FrameHookId hook = 0;
    float lineWidth = 1;
    std::vector<DebugDrawCommand> commands;
    std::vector<DebugDrawCommand> betweenFrames;  // drawn outside a frame: the next frame's
};

}  // namespace eng
