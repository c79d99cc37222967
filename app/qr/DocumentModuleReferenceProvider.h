#pragma once
// The document page's elements in the UI scene, for the document module of the AR scene. On its
// first frame it finds the link button and the title binding below their containers and empties
// the more-info text.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizeStringEvent.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIImage.h"

class UI_CloudImage;

class DocumentModuleReferenceProvider : public eng::Behaviour {
public:
    eng::Ref<eng::RectTransform> documentContent;
    eng::Ref<eng::UIImage> documentBackground;
    eng::Ref<UI_CloudImage> documentImage;
    eng::Ref<eng::Text> documentText;
    eng::Ref<eng::LocalizeStringEvent> documentLocalizedText;
    eng::Ref<eng::RectTransform> documentTitleContainer;
    eng::Ref<eng::SceneObject> documentMoreInfoTitle;
    eng::Ref<eng::Text> documentMoreInfoText;
    eng::Ref<eng::RectTransform> externalVideoLinkContainer;
    eng::Ref<eng::LocalizeStringEvent> documentTitle;
    eng::Ref<eng::Button> externalVideoLinkButton;

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override;
};
