#include "app/screens/UI_StatusText.h"

#include <algorithm>

#include "app/ar/ARManager.h"
#include "app/foundation/DI.h"
#include "app/qr/QRManager.h"
#include "app/screens/UI_App.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"

namespace {

// How a message's text reads in a log line: its table and entry.
std::string StatusTextForm(const eng::LocalizedString& text) {
    return text.TableReference + "/" + text.TableEntryReference;
}

}  // namespace

void UI_StatusText::Awake() { DI::Resolve(*this); }

void UI_StatusText::OnDestroy() {
    if (auto* ar = cameraToggledSource.Get()) ar->OnCameraToggled.Remove(cameraToggledHandler);
}

void UI_StatusText::InitMessages() {
    Clear();
    if (auto* shell = app.Get()) SubscribeCameraToggled(shell->CurrentARManager());
    // The photo and recording messages follow the capture managers, which the shell does not
    // carry yet: its own capture requests are not the moments a photo is saved or a recording runs.
    showQRText = true;
    AddToStack(qrcodeMessage);
    AddToStack(defaultMessage);
}

void UI_StatusText::SubscribeCameraToggled(ARManager* ar) {
    if (!ar || cameraToggledSource.Get() == ar) return;
    if (auto* previous = cameraToggledSource.Get()) previous->OnCameraToggled.Remove(cameraToggledHandler);
    cameraToggledSource = ar;
    cameraToggledHandler = ar->OnCameraToggled.Add(*this, [this] {
        AddToStackForTime(cameraToggledMessage, kEventMessageSeconds);
    });
}

void UI_StatusText::Clear() {
    stack.clear();
    for (auto& [message, timer] : timedMessageCoroutines) StopSequence(timer);
    timedMessageCoroutines.clear();
}

void UI_StatusText::AddToStack(StatusTextMessage& s) {
    if (auto timer = timedMessageCoroutines.find(&s); timer != timedMessageCoroutines.end()) {
        StopSequence(timer->second);
        timedMessageCoroutines.erase(timer);
    }
    stack.erase(std::remove(stack.begin(), stack.end(), &s), stack.end());
    stack.push_back(&s);
    UpdateStatusText();
}

void UI_StatusText::AddToStackForTime(StatusTextMessage& s, float seconds) {
    AddToStack(s);  // stops the message's running timer: a repeated event restarts its time
    timedMessageCoroutines[&s] = StartSequence(RemoveAfter(&s, seconds));
}

eng::Sequence UI_StatusText::RemoveAfter(StatusTextMessage* s, float seconds) {
    co_await eng::Seconds(seconds);
    timedMessageCoroutines.erase(s);
    RemoveFromStack(*s);
}

void UI_StatusText::RemoveFromStack(StatusTextMessage& s) {
    auto found = std::find(stack.begin(), stack.end(), &s);
    if (found == stack.end()) {
        eng::Log::Error("Stack doesn't contain {}", StatusTextForm(s.Text));
        return;
    }
    stack.erase(found);
    UpdateStatusText();
}

void UI_StatusText::UpdateStatusText() {
    StatusTextMessage* chosen = ChoosePrioritizedText();
    if (!chosen) {
        eng::Log::Error("Stack is empty.");
        return;
    }
    if (auto* display = localizeEvent.Get()) display->SetStringReference(chosen->Text);
}

StatusTextMessage* UI_StatusText::ChoosePrioritizedText() const {
    StatusTextMessage* best = nullptr;
    // Not lower than the best so far: among equal priorities the one added last wins.
    for (auto* message : stack)
        if (!best || message->Priority >= best->Priority) best = message;
    return best;
}

void UI_StatusText::Update() {
    if (!showQRText) return;
    auto* qr = qrManager.Get();
    if (!qr || qr->GetVisibleMarkers().empty()) return;
    showQRText = false;
    RemoveFromStack(qrcodeMessage);
}

void UI_StatusText::VisitFields(eng::FieldVisitor& v) {
    v.Field(table, "table");
    v.Field(app, "app");
    v.Field(localizeEvent, "localizeEvent");
    v.Promise(qrManager, "qrManager");
    v.Field(showQRText, "showQRText");
    eng::Behaviour::VisitFields(v);
}
