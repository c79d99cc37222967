/*
 * Brings up the app's scenes for the screen tests and drives them by object path. SetUp configures
 * the string tables and the locale service before the scenes load, then runs two frames and picks
 * up the pointers the tests share. After that a test shows the shell and taps its objects; each
 * tap runs one frame, so its effects can be checked on return.
 */
#include "tests/app/screens/ShellFixture.h"

#include <filesystem>
#include <memory>

#include "BuildPaths.h"
#include "app/data/LocalizationHelper.h"
#include "app/scenes/AppScenes.h"
#include "engine/core/SceneManager.h"
#include "engine/l10n/FileTableSource.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/ui/PointerInput.h"
#include "engine/ui/RectTransform.h"

namespace test {

std::shared_ptr<eng::TableSource> ShellFixture::Tables() {
    return std::make_shared<eng::FileTableSource>(std::filesystem::path(build_paths::kDemoDir) / "l10n");
}

void ShellFixture::SetUp() {
    ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(Tables()));
    LocalizationHelper::InitializeService(nullptr);
    AppScenes::Register(engine->Scenes());
    engine->Scenes().LoadScene(AppScenes::kUI);
    engine->Scenes().LoadScene(AppScenes::kMain);
    Step(2);
    app = UI_App::Instance.Get();
    ASSERT_NE(app, nullptr);
    status = app->UI_StatusText.Get();
    switchAnim = app->UI_SwitchButtonAnim.Get();
    ASSERT_NE(status, nullptr);
    ASSERT_NE(switchAnim, nullptr);
}

eng::SceneObject* ShellFixture::Find(const std::string& path) { return eng::PointerInput::FindByPath(*engine, path); }

eng::Vector2 ShellFixture::CenterOf(const std::string& path) {
    auto* object = Find(path);
    EXPECT_NE(object, nullptr) << path;
    // A missing object fails the test through the check above, and the zero vector lets the caller
    // carry on without using a null pointer.
    return object ? object->GetComponent<eng::RectTransform>()->WorldCenter() : eng::Vector2{};
}

void ShellFixture::ShowShell() {
    app->Show();
    RunFor(0.5);
}

void ShellFixture::Tap(const std::string& path) {
    EXPECT_TRUE(eng::PointerInput::Get().TapPath(path)) << path;
    Step();
}

}  // namespace test
