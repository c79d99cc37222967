/*
 * Holds what a module shares with its manager; the base ShowContent accepts whatever it is given,
 * null included, and returns true, so refusing content is left to overrides.
 */
#include "app/qr/QRContentModule.h"

#include "app/qr/QRContentManager.h"
#include "engine/core/FieldVisitor.h"

namespace QRHarbor {

bool QRContentModule::ShowContent(std::shared_ptr<const QRContent> content) {
    CurrentContent = std::move(content);
    return true;
}

void QRContentModule::Initialize(QRContentManager& manager) { qrContentManager = &manager; }

void QRContentModule::VisitFields(eng::FieldVisitor& v) {
    v.Field(qrContentManager, "qrContentManager");
    eng::Behaviour::VisitFields(v);
}

}  // namespace QRHarbor
