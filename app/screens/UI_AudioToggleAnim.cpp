/*
 * Draws the mute state on demand: RenderSpeaker reads it from the audio manager and passes it to
 * the label and the switch, keeping no copy here.
 */
#include "app/screens/UI_AudioToggleAnim.h"

#include "app/device/AudioManager.h"
#include "app/foundation/DI.h"
#include "app/screens/UI_GenericToggle.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizeStringEvent.h"

void UI_AudioToggleAnim::VisitFields(eng::FieldVisitor& v) {
    v.Field(localizeEvent, "localizeEvent");
    v.Field(toggle, "toggle");
    v.Promise(audioManager, "audioManager");
    eng::Behaviour::VisitFields(v);
}

void UI_AudioToggleAnim::Awake() { DI::Resolve(*this); }

void UI_AudioToggleAnim::RenderSpeaker() {
    eng::Log::Info("Render speaker");
    auto* manager = audioManager.Get();
    // Without a manager the sound counts as not muted: the label gets mutedText and the switch
    // goes on.
    bool muted = manager && manager->IsMuted();
    if (auto* label = localizeEvent.Get()) label->SetStringReference(muted ? unmutedText : mutedText);
    if (auto* sw = toggle.Get()) sw->Toggle(!muted);
}
