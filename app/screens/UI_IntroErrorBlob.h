#pragma once
// The intro's error page: the description of the error and the decision when to show it. A
// missing connection shows at once; a lack of space waits until the visitor chooses the AR mode.
// Registers itself at creation.

#include <vector>

#include "app/screens/IntroStage.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/l10n/LocalizedString.h"

namespace eng {
class LocalizeStringEvent;
}
class UI_Intro;

class UI_IntroErrorBlob : public eng::Behaviour {
public:
    // One entry of the error descriptions (an error kind and its text).
    struct LocalizedError {
        IntroErrorType type = IntroErrorType::None;
        eng::LocalizedString text;
        void VisitFields(eng::FieldVisitor& v);
    };

    eng::Ref<::UI_Intro> UI_Intro;
    eng::Ref<eng::LocalizeStringEvent> errorText;
    // Filled in the scene data; a new blob holds both kinds with empty references.
    std::vector<LocalizedError> localizedErrors{{IntroErrorType::NotEnoughSpace, {}}, {IntroErrorType::NoInternet, {}}};

    void Show(IntroErrorType errorType);
    // Puts the description of `errorType` into errorText; an error kind without one is logged and
    // leaves the text as it was.
    void SwitchErrorDescription(IntroErrorType errorType);
    void CloseApp();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
};
