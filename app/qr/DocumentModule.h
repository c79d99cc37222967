#pragma once
// Opens document contents: background picture, optional cloud picture, the localized text (split
// at "###" into text and more-info), the title, an optional link button, and the narration
// through the audio module; then shows the Document context.

#include <memory>

#include "app/qr/QRContentModule.h"
#include "engine/core/Ref.h"

class ContentStreamingManager;
class DocumentModuleReferenceProvider;
class WebManager;

namespace QRHarbor {

class AudioModule;

class DocumentModule : public QRContentModule {
public:
    eng::Ref<::ContentStreamingManager> contentStreamingManager;
    eng::Ref<::WebManager> webManager;
    eng::Ref<AudioModule> audioModule;
    eng::Ref<DocumentModuleReferenceProvider> refs;

    QRContentType ContentType() const override { return QRContentType::Document; }
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override;
    // The document page has been hidden.
    void OnHide();

    void VisitFields(eng::FieldVisitor& v) override;
};

}  // namespace QRHarbor
