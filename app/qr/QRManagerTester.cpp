/*
 * Keeps one label object per registered code and refreshes it each frame. The tracker's registered
 * and lost events add and remove entries in objs, keyed by the code's content; Update then looks
 * each key up in the tracker's table to decide whether its label shows, where it sits and what it
 * says. Handlers are added in Start and removed in OnDestroy, because they capture this and must
 * not outlive the object.
 */
#include "app/qr/QRManagerTester.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/qr/NewQRCodeTracker.h"
#include "app/qr/QRManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Engine.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace QRHarbor {

namespace {

// The first `count` code points of `text` (UTF-8), so a cut never splits a character.
std::string FirstCodePoints(const std::string& text, std::size_t count) {
    std::size_t i = 0, seen = 0;
    while (i < text.size() && seen < count) {
        // Steps over the lead byte, then over its continuation bytes, which have the bit form
        // 10xxxxxx. For the bytes 61 C3 A9 and a count of 2, i goes 0, 1, 3, so the two-byte
        // character stays whole.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++seen;
    }
    return text.substr(0, i);
}

// Counts the bytes that are not continuation bytes, one for each character in valid UTF-8.
std::size_t CodePoints(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void QRManagerTester::VisitFields(eng::FieldVisitor& v) {
    v.Field(QRManager, "QRManager");
    v.Field(labelTemplate, "labelTemplate");
    v.Field(canvas, "canvas");
    eng::Behaviour::VisitFields(v);
}

NewQRCodeTracker* QRManagerTester::Tracker() const {
    auto* manager = QRManager.Get();
    return manager ? manager->qrTracker.Get() : nullptr;
}

std::string QRManagerTester::LabelText(const QRMarkerInfo& marker, float now, float trackPassivelyTimeout) {
    // Content of up to 36 characters is shown whole; from 37 on it is cut to the first 35.
    std::string content = CodePoints(marker.content) > 36 ? FirstCodePoints(marker.content, 35) : marker.content;
    // Seconds left until the passive timeout. With a last sighting at 10, a timeout of 3 and now
    // at 12 this is 10 - (12 - 3) = 1; it turns negative once the timeout has passed.
    float lastFound = marker.lastFoundTime - (now - trackPassivelyTimeout);
    return fmt::format("{}\r\nprecision: {}\r\ntracked?: {}\r\nsamples: {}\r\nlast found: {}", content,
                       marker.lastPrecision, marker.activelyTracked ? "True" : "False", marker.pointer, lastFound);
}

void QRManagerTester::Start() {
    auto* tracker = Tracker();
    if (!tracker) {
        eng::Log::Warning("[QRManagerTester] There is no tracker to follow");
        return;
    }
    // The tracker is remembered so that OnDestroy removes the handlers from the one they were
    // added to, even if the manager refers to another tracker by then.
    listenedTo = tracker;
    registeredHandler = tracker->onCodeRegistered.Add(
        *this, [this](const std::string& content, eng::SceneObject*) { OnRegistered(content); });
    lostHandler =
        tracker->onCodeLost.Add(*this, [this](const std::string& content, eng::SceneObject*) { OnLost(content); });
}

void QRManagerTester::OnDestroy() {
    if (auto* tracker = listenedTo.Get()) {
        tracker->onCodeRegistered.Remove(registeredHandler);
        tracker->onCodeLost.Remove(lostHandler);
    }
}

void QRManagerTester::OnRegistered(const std::string& content) {
    eng::Log::Info("new found: {}", eng::LogSafe(content));
    auto* parent = canvas.Get();
    if (!parent) return;
    // A code registered again under the same content replaces its label, so the old object has to
    // go before its reference in objs is overwritten.
    if (auto old = objs.find(content); old != objs.end())
        if (auto* label = old->second.Get()) eng::Destroy(*label);
    eng::SceneObject* label = nullptr;
    if (labelTemplate) label = templates.Instantiate(labelTemplate, *parent).root;
    // Reached without a template and also when instantiating it gave no root.
    if (!label) {
        label = &parent->CreateChild("QR label");
        label->Add<eng::RectTransform>();
        label->Add<eng::Text>();
    }
    label->SetName("QR label " + eng::LogSafe(content));
    // Hidden until Update has found the code among the visible markers and placed the label.
    label->SetActive(false);
    objs[content] = label;
}

void QRManagerTester::OnLost(const std::string& content) {
    eng::Log::Info("lost code: {}", eng::LogSafe(content));
    auto it = objs.find(content);
    // A code registered while there was no canvas has no entry here.
    if (it == objs.end()) return;
    if (auto* label = it->second.Get()) eng::Destroy(*label);
    objs.erase(it);
}

void QRManagerTester::Update() {
    auto* manager = QRManager.Get();
    auto* tracker = Tracker();
    if (!manager || !tracker) return;
    auto visible = manager->GetVisibleMarkers();
    auto* camera = manager->MainCamera.Get();
    float now = static_cast<float>(eng::Time::Seconds());
    for (auto& [content, ref] : objs) {
        auto* label = ref.Get();
        if (!label) continue;
        auto code = tracker->activeQRCodes.find(content);
        const QRMarkerInfo* marker = code == tracker->activeQRCodes.end() ? nullptr : &code->second;
        // Compares addresses, which works because GetVisibleMarkers returns pointers into the same
        // table that was searched above.
        bool shown = marker && std::find(visible.begin(), visible.end(), marker) != visible.end();
        label->SetActive(shown);
        if (!shown) continue;
        if (auto* rect = label->GetComponent<eng::RectTransform>(); rect && camera && marker->object) {
            auto screen = camera->WorldToScreenPoint(marker->object->GetTransform().Position());
            // With both anchors in the parent's lower left corner, anchoredPosition counts from
            // that corner, as the screen position does.
            rect->anchorMin = rect->anchorMax = eng::Vector2(0, 0);
            rect->anchoredPosition = eng::Vector2(screen.x, screen.y);
        }
        if (auto* text = label->GetComponentInChildren<eng::Text>(true)) {
            text->color = marker->activelyTracked ? eng::Color::Green : eng::Color::Red;
            text->text = LabelText(*marker, now, tracker->trackPassivelyTimeout);
        }
    }
}

// Only the ring and its pointer are cleared; pose, precision and time of last sighting stay as
// they were.
void QRManagerTester::ResetSamples() {
    if (auto* tracker = Tracker())
        for (auto& [key, marker] : tracker->activeQRCodes) marker.ResetSamples();
}

}  // namespace QRHarbor
