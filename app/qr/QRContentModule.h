#pragma once
// A module opens one kind of QR content: the content manager calls ShowContent, and the module
// reports back with QRContentManager::DeselectCurrentContent(this) once its page has closed.

#include <memory>

#include "app/data/QRContentType.h"
#include "app/qr/QRContent.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace QRHarbor {

class QRContentManager;

class QRContentModule : public eng::Behaviour {
public:
    eng::Ref<QRContentManager> qrContentManager;
    std::shared_ptr<const QRContent> CurrentContent;

    virtual QRContentType ContentType() const = 0;
    // Shows `content`; false when there was nothing to show (the manager then deselects it).
    // The base version only stores CurrentContent.
    virtual bool ShowContent(std::shared_ptr<const QRContent> content);
    virtual void HideContent() = 0;
    void Initialize(QRContentManager& manager);

    void VisitFields(eng::FieldVisitor& v) override;
};

}  // namespace QRHarbor
