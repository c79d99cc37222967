/*
 * Tests how drawing calls gather into the command list of a frame and how a rectangle command
 * turns into corners. Calls go to one shared DebugDraw, which stamps a command with the line width
 * in force at that moment. Step closes the frame, and Commands then shows what was drawn for it
 * until the next Step replaces the list.
 */
#include "engine/render/DebugDraw.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace {

using Kind = eng::DebugDrawCommand::Kind;

class DebugDrawTest : public test::EngineFixture {};

TEST_F(DebugDrawTest, AFrameKeepsWhatItDrewWithTheWidthAndColourOfEachCommand) {
    auto& draw = eng::DebugDraw::Get();
    {
        // The width of 3 holds to the end of this block and then falls back to 1, which the Line
        // and Cross commands below it must show.
        eng::DebugDraw::LineWidthScope wide(draw, 3);
        draw.Label({1, 2, 3}, "Poster", 50, eng::Color::Green);
        draw.WireRect({1, 2, 3}, eng::Quaternion::Identity, {0.5f, 0.25f}, eng::Color::Red);
    }
    draw.Line({0, 0, 0}, {0, 1, 0}, eng::Color::Cyan);
    draw.Cross({0, 1, 0}, eng::Color::Red, 0.1f);
    Step();  // drawn before the frame: they belong to it

    ASSERT_EQ(draw.Commands().size(), 4u);
    struct Case {
        Kind kind;
        float width;
        eng::Color color;
    };
    const Case cases[] = {{Kind::Label, 3, eng::Color::Green},
                          {Kind::WireRect, 3, eng::Color::Red},
                          {Kind::Line, 1, eng::Color::Cyan},
                          {Kind::Cross, 1, eng::Color::Red}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(draw.Commands()[i].kind, cases[i].kind);
        EXPECT_EQ(draw.Commands()[i].lineWidth, cases[i].width);
        EXPECT_EQ(draw.Commands()[i].color, cases[i].color);
    }
    EXPECT_EQ(draw.Commands()[0].text, "Poster");
    EXPECT_EQ(draw.Commands()[0].extent, 50);
    EXPECT_EQ(draw.Commands()[2].end, eng::Vector3(0, 1, 0));
    EXPECT_EQ(draw.LineWidth(), 1);
    EXPECT_EQ(draw.CommandsOf(Kind::Cross).size(), 1u);

    // An empty frame must clear the list too, or old drawings would stay on screen.
    Step();  // nothing drawn in this frame
    EXPECT_TRUE(draw.Commands().empty());
}

TEST_F(DebugDrawTest, AWireRectangleLiesInItsLocalXZPlane) {
    eng::DebugDrawCommand rect;
    rect.kind = Kind::WireRect;
    rect.position = {1, 0, 0};
    rect.size = {2, 1};
    // A quarter turn about +y (yaw): local +x points to world -z, local +z to world +x.
    rect.rotation = eng::Quaternion::AngleAxis(90, eng::Vector3::Up);
    auto corners = rect.Corners();
    // Local corners run (-1, -0.5), (1, -0.5), (1, 0.5), (-1, 0.5) in x and z. The first turns to
    // (-0.5, 0, 1) and, moved by the position, becomes (0.5, 0, 1).
    const eng::Vector3 expected[] = {{0.5f, 0, 1}, {0.5f, 0, -1}, {1.5f, 0, -1}, {1.5f, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-5f);
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-5f);
    }
}

}  // namespace
