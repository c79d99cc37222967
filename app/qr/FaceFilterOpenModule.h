#pragma once
// Opens face-filter contents: selects the content's face filter and opens the face-filter options.

#include "app/qr/QRContentModule.h"
#include "engine/core/Ref.h"

class ContentStreamingManager;
class UI_FilterOptions;

namespace QRHarbor {

class FaceFilterOpenModule : public QRContentModule {
public:
    eng::Ref<::UI_FilterOptions> UI_FilterOptions;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;

    QRContentType ContentType() const override { return QRContentType::FaceFilter; }
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override {}

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Awake() override;
};

}  // namespace QRHarbor
