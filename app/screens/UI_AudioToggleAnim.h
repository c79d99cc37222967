#pragma once
// The mute control of the settings panel: its label names the action (mutedText while audio
// plays, unmutedText while it is muted) and its switch is on while audio is not muted. The
// settings panel redraws it when it opens.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/l10n/LocalizedString.h"

class AudioManager;
class UI_GenericToggle;
namespace eng {
class LocalizeStringEvent;
}

class UI_AudioToggleAnim : public eng::Behaviour {
public:
    eng::LocalizedString mutedText;
    eng::LocalizedString unmutedText;
    eng::Ref<eng::LocalizeStringEvent> localizeEvent;
    eng::Ref<UI_GenericToggle> toggle;
    eng::Ref<::AudioManager> audioManager;

    void VisitFields(eng::FieldVisitor& v) override;

    void RenderSpeaker();

protected:
    void Awake() override;
};
