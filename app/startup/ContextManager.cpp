/*
 * Keeps the list of visible contexts and derives from it whether scanning may run and whether the
 * status text shows. Show finds the type among the provider's contexts, hides those in conflict,
 * lists it and starts its page; Hide takes one type off the list and hides its page. Both then
 * work out the two results again. TurnOn and TurnOff set the scanning flag directly, and it holds
 * until a later Show or Hide computes it anew.
 */
#include "app/startup/ContextManager.h"

#include <algorithm>

#include "app/foundation/DI.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

eng::Ref<ContextManager> ContextManager::Instance;

void ContextManager::VisitFields(eng::FieldVisitor& v) {
    v.Records(activeContexts, "activeContexts");
    v.Records(UIShowExeptions, "UIShowExeptions");
    v.Inject(refs, "refs");
    eng::Behaviour::VisitFields(v);
}

void ContextManager::Awake() {
    DI::Resolve(*this);
    arScanningEnabled = true;
    if (!Instance)
        Instance = this;
    else
        eng::Destroy(*this);
    // List and screen start in step: nothing is listed as active, and the pages the provider knows
    // are hidden without a fade.
    activeContexts.clear();
    if (auto* provider = refs.Get()) {
        for (auto& context : provider->contextUIs)
            if (auto* page = context.page.Get()) page->HideInstantly();
    }
}

void ContextManager::OnDestroy() {
    // A duplicate that is destroyed must leave the pointer to the instance that holds it.
    if (Instance.Get() == this) Instance = nullptr;
}

void ContextManager::Show(UIContextType type, const std::string& /*qrCode*/, Callback callback) {
    eng::Log::Info("Trying to show context - {}", ToString(type));
    auto* provider = refs.Get();
    if (!provider) return;
    auto found = std::find_if(provider->contextUIs.begin(), provider->contextUIs.end(),
                              [type](const UIContext& c) { return c.contextType == type; });
    // A type the provider does not list ends the call here, and `callback` is not run.
    if (found == provider->contextUIs.end()) return;
    UIContext context = *found;
    eng::Log::Info("Context found - {}", ToString(type));

    // The conflicts are collected first because erasing from `activeContexts` while looping over
    // it would invalidate the loop's iterators. The type itself is exempt, so showing a visible
    // context again does not hide it.
    std::vector<UIContext> toHide;
    for (const auto& active : activeContexts)
        if (active.contextType != type && !CanBeShown(type, active.contextType)) toHide.push_back(active);
    for (const auto& hidden : toHide) {
        if (auto* page = hidden.page.Get()) page->Hide(std::nullopt, nullptr);
        auto it = std::find_if(activeContexts.begin(), activeContexts.end(),
                               [&](const UIContext& c) { return c.contextType == hidden.contextType; });
        if (it != activeContexts.end()) activeContexts.erase(it);
    }
    // A type that is visible already is listed once: one Hide hides it.
    if (!IsVisible(type)) activeContexts.push_back(context);
    // Has to follow the changes to the list, which it reads.
    UpdateScanning();
    // With no page to fade in, the callback runs at once, so the caller is still answered.
    if (auto* page = context.page.Get())
        page->Show(std::nullopt, std::move(callback));
    else if (callback)
        callback();
    HandleStatusBar();
}

void ContextManager::Hide(UIContextType type, Callback callback) {
    auto it = std::find_if(activeContexts.begin(), activeContexts.end(),
                           [type](const UIContext& c) { return c.contextType == type; });
    if (it == activeContexts.end()) return;
    // Copied before the erase, which invalidates `it`; the page is needed afterwards.
    UIContext context = *it;
    activeContexts.erase(it);
    if (auto* page = context.page.Get())
        page->Hide(std::nullopt, std::move(callback));
    else if (callback)
        callback();
    UpdateScanning();
    HandleStatusBar();
}

void ContextManager::TurnOff(bool keepOverlays) {
    // Scanning stops in both cases; `keepOverlays` decides only whether the pages vanish too.
    if (!keepOverlays) {
        for (const auto& context : activeContexts) {
            eng::Log::Info("Hiding - {}", ToString(context.contextType));
            if (auto* page = context.page.Get()) page->HideInstantly();
        }
    }
    arScanningEnabled = false;
}

void ContextManager::TurnOn() { arScanningEnabled = true; }

// The order of a pair does not matter: an entry for (A, B) also allows (B, A). Two types without
// an entry exclude each other.
bool ContextManager::CanBeShown(UIContextType t1, UIContextType t2) const {
    for (const auto& pair : UIShowExeptions)
        if ((pair.type1 == t1 && pair.type2 == t2) || (pair.type1 == t2 && pair.type2 == t1)) return true;
    return false;
}

bool ContextManager::IsVisible(UIContextType type) const {
    return std::any_of(activeContexts.begin(), activeContexts.end(),
                       [type](const UIContext& c) { return c.contextType == type; });
}

void ContextManager::UpdateScanning() {
    // One context that forbids scanning is enough to stop it. With an empty list all_of is true,
    // so scanning runs when no overlay is up.
    arScanningEnabled = std::all_of(activeContexts.begin(), activeContexts.end(),
                                    [](const UIContext& c) { return c.ARScanningEnabled; });
}

void ContextManager::HandleStatusBar() {
    auto* provider = refs.Get();
    if (!provider) return;
    auto* status = provider->statusText.Get();
    if (!status) return;
    // One context that asks for it hides the status text; with an empty list the text shows.
    bool hidden = std::any_of(activeContexts.begin(), activeContexts.end(),
                              [](const UIContext& c) { return c.hideStatusBar; });
    status->SetActive(!hidden);
}
