// The text field: the character limit (by characters, never splitting one, with a log line),
// typing only into a selected field, the tap that selects it, submit and clear, and the Text
// child and placeholder that show it.

#include "engine/ui/InputField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"
#include "tests/support/EngineFixture.h"

namespace {

// A field 400 x 60 px at (100, 100) with its text and placeholder children.
class InputFieldTest : public test::EngineFixture {
protected:
    // The component pointers are filled in while the scene definition runs, so tests may use them
    // only after LoadScene. Both texts are kept out of raycasts, which leaves the UIImage as the
    // only graphic here that a tap can hit. The two listeners are added first, so they stand ahead
    // of those a test adds.
    void SetUp() override {
        engine->GetPlatform().screenWidth = 1000;
        engine->GetPlatform().screenHeight = 1000;
        engine->Scenes().Define("S", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            auto& object = root.CreateChild("Search");
            auto& rect = object.Add<eng::RectTransform>();
            rect.anchorMin = rect.anchorMax = {0, 0};
            rect.pivot = {0, 0};
            rect.anchoredPosition = {100, 100};
            rect.sizeDelta = {400, 60};
            object.Add<eng::UIImage>();
            group = &object.Add<eng::CanvasGroup>();
            auto& textObject = object.CreateChild("Text");
            textObject.Add<eng::RectTransform>();
            shown = &textObject.Add<eng::Text>();
            shown->raycastTarget = false;
            auto& hintObject = object.CreateChild("Placeholder");
            hintObject.Add<eng::RectTransform>();
            hint = &hintObject.Add<eng::Text>();
            hint->raycastTarget = false;
            field = &object.Add<eng::InputField>();
            field->textComponent = shown;
            field->placeholder = hint;
            field->onSubmit.Add([this](const std::string& t) { submitted.push_back(t); });
            field->onValueChanged.Add([this](const std::string& t) { changes.push_back(t); });
        });
        engine->Scenes().LoadScene("S");
        Step();
    }
    // Presses the centre of the field, which covers x 100 to 500 and y 100 to 160. Press and
    // release are handled in separate frames, as with a real finger.
    void Tap() {
        eng::PointerInput::Get().Down({300, 130});
        Step();
        eng::PointerInput::Get().Up({300, 130});
        Step();
    }

    eng::InputField* field = nullptr;
    eng::Text* shown = nullptr;
    eng::Text* hint = nullptr;
    eng::CanvasGroup* group = nullptr;
    // What onSubmit and onValueChanged handed over, in order of arrival.
    std::vector<std::string> submitted, changes;
};

TEST_F(InputFieldTest, TheLimitCountsCharactersAndCutsAtABoundaryWithALogLine) {
    struct Case {
        const char* name;
        int limit;
        std::string text;
        std::string kept;
        bool logged;
    };
    const std::string czech = "Čertovka";  // 8 characters, 9 bytes
    // With a limit of 2 the kept "Če" is 3 bytes long, since Č takes two in UTF-8; a limit counted
    // in bytes would keep Č alone. A limit of 0 does not mean unlimited: kMaxCharacters still
    // applies.
    const Case cases[] = {
        {"under the limit", 10, "abc", "abc", false},
        {"exactly the limit in characters, more in bytes", 8, czech, czech, false},
        {"over: cut after the last whole character", 2, czech, "Če", true},
        {"a pasted 10,000 characters", 256, std::string(10000, 'x'), std::string(256, 'x'), true},
        {"no limit of its own: the field's ceiling", 0, std::string(eng::InputField::kMaxCharacters + 5, 'y'),
         std::string(eng::InputField::kMaxCharacters, 'y'), true},
        {"stray continuation bytes count as characters", 3, std::string(1000, '\x80'), std::string(3, '\x80'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is emptied before the log, so that whatever the reset itself writes cannot
        // count as this case's cut message.
        field->Clear();
        log->Clear();
        field->characterLimit = c.limit;
        field->SetText(c.text);
        EXPECT_EQ(field->GetText(), c.kept);
        EXPECT_EQ(shown->text, c.kept);
        EXPECT_EQ(log->ContainsSubstring("[UI] Input field Search: a text of"), c.logged);
    }
}

// Type reports whether the field took the input, not whether the whole text fitted: "abc" plus
// "defgh" with a limit of 5 returns true and leaves "abcde".
TEST_F(InputFieldTest, TypingReachesOnlyASelectedInteractableFieldAndATapSelects) {
    field->characterLimit = 5;
    EXPECT_FALSE(field->Type("abc")) << "not selected yet";
    EXPECT_EQ(field->GetText(), "");
    Tap();
    ASSERT_TRUE(field->IsFocused());
    EXPECT_TRUE(field->Type("abc"));
    EXPECT_TRUE(field->Type("defgh"));  // appended, then cut
    EXPECT_EQ(field->GetText(), "abcde");
    // Focus is given up here, which also means that the later check after the refused tap cannot
    // pass or fail because of an old selection.
    field->DeactivateInputField();
    EXPECT_FALSE(field->Type("z"));

    group->interactable = false;
    Tap();
    EXPECT_FALSE(field->IsFocused()) << "a tap on a field that is not interactable";
    group->interactable = true;
    // Selecting from code needs no tap and no frame. Hiding the object drops the focus just as
    // directly, before another Step.
    field->Select();
    field->GetSceneObject().SetActive(false);
    EXPECT_FALSE(field->IsFocused()) << "a hidden field loses the keyboard";
}

// The handlers are the recorder from SetUp, the one that clears the field, and the one filling
// later. The last must still get "muzeum" although the field may be empty by then, so Submit
// cannot hand out a reference to text that Clear changes.
TEST_F(InputFieldTest, SubmitHandsTheTextOverAndAClearingHandlerDoesNotChangeWhatOthersGet) {
    field->onSubmit.Add([this](const std::string&) { field->Clear(); });
    std::vector<std::string> later;
    field->onSubmit.Add([&later](const std::string& t) { later.push_back(t); });
    field->SetText("muzeum");
    field->Submit();
    EXPECT_EQ(submitted, std::vector<std::string>{"muzeum"});
    EXPECT_EQ(later, std::vector<std::string>{"muzeum"});
    EXPECT_EQ(field->GetText(), "");
    // Clear raises a change with the empty text. Setting "" afterwards finds the text already
    // empty, so the count stays at 2.
    EXPECT_EQ(changes, (std::vector<std::string>{"muzeum", ""}));
    field->SetText("");
    EXPECT_EQ(changes.size(), 2u) << "no change, no event";
}

// No Step comes between a change and its check: SetText and Clear switch the placeholder's object
// on or off themselves.
TEST_F(InputFieldTest, ThePlaceholderShowsOnlyWhileTheFieldIsEmpty) {
    EXPECT_TRUE(hint->GetSceneObject().ActiveSelf());
    field->SetText("a");
    EXPECT_FALSE(hint->GetSceneObject().ActiveSelf());
    field->Clear();
    EXPECT_TRUE(hint->GetSceneObject().ActiveSelf());
}

}  // namespace
