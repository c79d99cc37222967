/*
 * Gives the page tests a scene to work in and a common list in which events and callbacks land in
 * the order they happen. A test calls Load first, which defines and loads the scene, and then
 * reaches its objects by name. Watch and Note append to the same list, so one comparison can check
 * how page events, collection events and callbacks interleave.
 */
#pragma once
// A scene of pages under a root canvas, and a record of the events they raise.

#include <functional>
#include <string>
#include <vector>

#include "app/kit/ui/Page.h"
#include "app/kit/ui/PageCollection.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace test {

class KitFixture : public EngineFixture {
protected:
    using Events = std::vector<std::string>;

    // Loads a scene with a root "Canvas"; `build` adds objects below it.
    eng::Scene& Load(std::function<void(eng::SceneObject& canvas)> build) {
        // Captured by value, so the stored definition does not depend on a parameter that is gone
        // once Load returns.
        engine->Scenes().Define("Kit", [build](eng::SceneBuilder& s) {
            auto& root = s.Object("Canvas");
            root.Add<eng::Canvas>();
            root.Add<eng::RectTransform>();
            build(root);
        });
        scene = &engine->Scenes().LoadScene("Kit");
        return *scene;
    }

    // P may be a class derived from Page. The transform and the canvas group are added before it,
    // and GroupOf relies on that group being there.
    template <class P = Kit::UI::Page>
    static P& AddPage(eng::SceneObject& parent, const std::string& name) {
        auto& o = parent.CreateChild(name);
        o.Add<eng::RectTransform>();
        o.Add<eng::CanvasGroup>();
        return o.Add<P>();
    }

    // Needs an earlier Load, an object of that name in the scene and a T on it.
    template <class T>
    T& Get(const std::string& objectName) {
        auto* object = scene->Find(objectName);
        EXPECT_NE(object, nullptr) << objectName;
        return *object->GetComponent<T>();
    }
    Kit::UI::Page& PageAt(const std::string& name) { return Get<Kit::UI::Page>(name); }
    eng::CanvasGroup& GroupOf(const std::string& name) { return Get<eng::CanvasGroup>(name); }

    void Watch(Kit::UI::Page& page, const std::string& name) {
        // The name is copied into each handler, while the list is reached through the fixture,
        // which must outlive the page's events.
        page.BeforeShow.Add([this, name] { events.push_back("BeforeShow(" + name + ")"); });
        page.AfterShow.Add([this, name] { events.push_back("AfterShow(" + name + ")"); });
        page.BeforeHide.Add([this, name] { events.push_back("BeforeHide(" + name + ")"); });
        page.AfterHide.Add([this, name] { events.push_back("AfterHide(" + name + ")"); });
    }
    void Watch(Kit::UI::PageCollection& c) {
        c.OnPageSwitchStarted.Add([this] { events.push_back("Started"); });
        c.OnPageSwitched.Add([this] { events.push_back("Switched"); });
        c.OnPageSwitchEnded.Add([this] { events.push_back("Ended"); });
    }
    // Builds a completion callback that leaves its mark in the event list, so its place among the
    // events can be checked.
    std::function<void()> Note(const std::string& what) {
        return [this, what] { events.push_back(what); };
    }

    eng::Scene* scene = nullptr;
    Events events;
};

}  // namespace test
