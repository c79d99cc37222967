// Scripted touches: what each frame shows for presses, moves and lifts given between frames.

#include "engine/ui/TouchInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"

namespace {

// One frame's touches as text: "id:phase@x,y" joined by spaces, "-" for none.
std::string TouchFrameText(const eng::TouchInput& input) {
    // An explicit mark keeps an empty frame visible in a failure message.
    if (input.TouchCount() == 0) return "-";
    std::string out;
    for (const auto& t : input.Touches()) {
        // Indexed by the numeric value of the phase, so the names must stay in the order of the
        // enum, with one entry for each of its values.
        static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
        if (!out.empty()) out += ' ';
        // Coordinates are cut to whole numbers, which loses nothing here because the scripts use
        // whole pixels.
        out += std::to_string(t.fingerId) + ":" + names[static_cast<int>(t.phase)] + "@" +
               std::to_string(static_cast<int>(t.position.x)) + "," + std::to_string(static_cast<int>(t.position.y));
    }
    return out;
}

class TouchInputTest : public test::EngineFixture {
protected:
    // Fetched anew on every call, because the table test replaces the engine between cases and a
    // kept reference would belong to the old one.
    eng::TouchInput& Input() { return eng::TouchInput::Get(); }
};

TEST_F(TouchInputTest, EachFrameShowsThePhasesOfTheChangesGivenBeforeIt) {
    using Script = std::function<void(eng::TouchInput&)>;
    // The script at index i runs before frame i, and the text at index i is what that frame must
    // show. Both lists need the same length, or the comparison at the end fails.
    struct Case {
        const char* name;
        std::vector<Script> beforeFrames;  // one entry per frame
        std::vector<std::string> frames;
    };
    auto none = [](eng::TouchInput&) {};
    const Case cases[] = {
        {"press, hold, move, lift",
         {[](auto& i) { i.Press(0, {10, 20}); }, none, [](auto& i) { i.Move(0, {15, 25}); }, [](auto& i) { i.Release(0); }, none},
         {"0:Began@10,20", "0:Stationary@10,20", "0:Moved@15,25", "0:Ended@15,25", "-"}},
        {"press and lift before one frame",
         {[](auto& i) {
              // Both changes arrive before the first frame, yet the lift is held back to the
              // second, so that a reader polling once a frame sees the touch begin and end.
              i.Press(3, {1, 1});
              i.Release(3);
          },
          none, none},
         {"3:Began@1,1", "3:Ended@1,1", "-"}},
        {"several moves before a frame: the last position counts",
         {[](auto& i) { i.Press(0, {0, 0}); }, [](auto& i) {
              i.Move(0, {5, 5});
              i.Move(0, {9, 2});
          }},
         {"0:Began@0,0", "0:Moved@9,2"}},
        {"a move back to where it was is stationary",
         {[](auto& i) { i.Press(0, {4, 4}); }, [](auto& i) {
              // The phase follows from the position at the frame compared with the one before, not
              // from the number of moves: 4,4 to 8,8 and back is no movement.
              i.Move(0, {8, 8});
              i.Move(0, {4, 4});
          }},
         {"0:Began@4,4", "0:Stationary@4,4"}},
        {"two fingers in the order they came down; one lifted",
         {[](auto& i) { i.Press(1, {100, 0}); }, [](auto& i) { i.Press(0, {0, 0}); }, [](auto& i) { i.Release(1); }, none},
         {"1:Began@100,0", "1:Stationary@100,0 0:Began@0,0", "1:Ended@100,0 0:Stationary@0,0", "0:Stationary@0,0"}},
        {"unknown fingers are ignored; a press of a finger that is down moves it",
         {[](auto& i) {
              // Fingers 7 and 8 were not pressed, so moving or lifting them must leave no touch
              // behind.
              i.Move(7, {1, 1});
              i.Release(8);
              i.Press(0, {2, 2});
          },
          [](auto& i) { i.Press(0, {6, 6}); }},
         {"0:Began@2,2", "0:Moved@6,6"}},
        {"cancel",
         {[](auto& i) { i.Press(0, {2, 2}); }, [](auto& i) { i.Cancel(0); }, none},
         {"0:Began@2,2", "0:Canceled@2,2", "-"}},
        {"a new press of a finger lifted in this frame comes in the next",
         {[](auto& i) { i.Press(0, {2, 2}); }, [](auto& i) {
              // A frame holds one entry per finger. Finger 0 still has its Ended to show at the
              // old position, so the new press waits a frame and then begins at 9,9.
              i.Release(0);
              i.Press(0, {9, 9});
          },
          none},
         {"0:Began@2,2", "0:Ended@2,2", "0:Began@9,9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old engine is destroyed before the new one is built. Assigning directly would
        // construct the new one while the old one still exists.
        engine.reset();  // a fresh input per case
        engine = std::make_unique<eng::Engine>();
        std::vector<std::string> seen;
        for (const auto& before : c.beforeFrames) {
            // The order matters: input first, then the frame that takes it in, then the reading.
            before(Input());
            Step();
            seen.push_back(TouchFrameText(Input()));
        }
        EXPECT_EQ(seen, c.frames);
    }
}

TEST_F(TouchInputTest, DeltasAreSinceThePreviousFrame) {
    Input().Press(0, {10, 10});
    Step();
    // A new touch has no earlier position to differ from, so its first delta is zero.
    EXPECT_EQ(Input().GetTouch(0).deltaPosition.x, 0);
    Input().Move(0, {30, 5});
    Step();
    EXPECT_EQ(Input().GetTouch(0).deltaPosition.x, 20);
    EXPECT_EQ(Input().GetTouch(0).deltaPosition.y, -5);
    // A frame without input has to clear the delta rather than repeat the 20 and -5.
    Step();
    EXPECT_EQ(Input().GetTouch(0).deltaPosition.x, 0);
}

TEST_F(TouchInputTest, MouseButtonEdgesAndScrollLastOneFrame) {
    // The button state persists until the next SetMouse, whereas the pressed and released edges
    // and the scroll amount belong to a single frame. The second Step, given no input, tells the
    // two kinds apart.
    Input().SetMouse({5, 6}, true);
    Input().Scroll(1.5f);
    Step();
    EXPECT_TRUE(Input().MouseButtonHeld());
    EXPECT_TRUE(Input().MouseButtonPressedThisFrame());
    EXPECT_FLOAT_EQ(Input().MouseScrollDelta(), 1.5f);
    EXPECT_EQ(Input().MousePosition().x, 5);
    Step();
    EXPECT_TRUE(Input().MouseButtonHeld());
    EXPECT_FALSE(Input().MouseButtonPressedThisFrame());
    EXPECT_EQ(Input().MouseScrollDelta(), 0);
    Input().SetMouse({7, 6}, false);
    Step();
    EXPECT_FALSE(Input().MouseButtonHeld());
    EXPECT_TRUE(Input().MouseButtonReleasedThisFrame());
    EXPECT_EQ(Input().TouchCount(), 0) << "the mouse is no touch";
}

}  // namespace
