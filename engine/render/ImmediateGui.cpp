/*
 * Runs the registered draw functions once per frame and matches scripted clicks against the
 * buttons they draw. RunPass takes one click from the queue, Button consumes it on the first
 * match, and the widgets gathered in `building` become `lastPass` at the end. Until then
 * FindWidget answers from the previous pass.
 */
#include "engine/render/ImmediateGui.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace eng {

ImmediateGui::ImmediateGui(Engine& engineIn) : engine(engineIn) {
    hook = engine.AddFrameHook(FramePhase::LateUpdate, [this] { RunPass(); });
}

ImmediateGui::~ImmediateGui() { engine.RemoveFrameHook(hook); }

GuiClientId ImmediateGui::Add(Component& owner, DrawFunction draw) {
    clients.push_back({++lastId, Ref<Component>(owner), std::move(draw)});
    return lastId;
}

void ImmediateGui::Remove(GuiClientId id) {
    clients.erase(std::remove_if(clients.begin(), clients.end(), [id](auto& c) { return c.id == id; }),
                  clients.end());
}

bool ImmediateGui::Button(Rect rect, std::string_view text) {
    if (!inPass) return false;
    auto& widget = building.emplace_back(GuiWidget{GuiWidget::Kind::Button, rect, std::string(text), false});
    if (!current) return false;
    // A click holds either a point or a button text; the point decides if there is one.
    bool hit = current->point ? rect.Contains(*current->point) : current->buttonText == text;
    if (!hit) return false;
    // Used up here, so a later button that overlaps or has the same text does not report it too.
    current.reset();
    widget.clicked = true;
    return true;
}

void ImmediateGui::Label(Rect rect, std::string_view text) {
    if (inPass) building.push_back({GuiWidget::Kind::Label, rect, std::string(text), false});
}

void ImmediateGui::Click(Vector2 guiPoint) { clicks.push_back({guiPoint, {}}); }

void ImmediateGui::ClickButton(std::string text) { clicks.push_back({std::nullopt, std::move(text)}); }

const GuiWidget* ImmediateGui::FindWidget(std::string_view text) const {
    for (auto& w : lastPass)
        if (w.text == text) return &w;
    return nullptr;
}

void ImmediateGui::RunPass() {
    // A draw function that calls RunPass would otherwise restart the pass it is in.
    if (inPass) return;
    clients.erase(std::remove_if(clients.begin(), clients.end(), [](auto& c) { return !c.owner; }), clients.end());
    if (!clicks.empty()) {
        current = std::move(clicks.front());
        clicks.pop_front();
    }
    inPass = true;
    building.clear();
    // A client added during the pass first draws in the next one, and one removed during it may
    // still draw in this one.
    auto snapshot = clients;  // a client may add or remove clients
    for (auto& client : snapshot) {
        Component* owner = client.owner.Get();
        if (!owner || !owner->IsActiveAndEnabled() || !client.draw) continue;
        // A client that throws loses the rest of its own drawing; the widgets it had already added
        // stay, and the other clients still run.
        try {
            client.draw(*this);
        } catch (const std::exception& e) {
            Log::Error(e.what());
        }
    }
    inPass = false;
    if (current) {
        if (current->point)
            Log::Warning("[GUI] A click at ({}, {}) hit no button", current->point->x, current->point->y);
        else
            Log::Warning("[GUI] No button \"{}\" to click", current->buttonText);
        current.reset();
    }
    lastPass = std::move(building);
    building.clear();
    ++passCount;
}

}  // namespace eng
