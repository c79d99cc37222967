/*
 * Opens the face-filter options for a scanned content. The filter is selected before the options
 * are shown, so they open with the choice already made.
 */
#include "app/qr/FaceFilterOpenModule.h"

#include "app/ar/UI_FilterOptions.h"
#include "app/content/ContentStreamingManager.h"
#include "app/foundation/DI.h"
#include "engine/core/FieldVisitor.h"

namespace QRHarbor {

void FaceFilterOpenModule::VisitFields(eng::FieldVisitor& v) {
    v.Inject(UI_FilterOptions, "UI_FilterOptions");
    v.Inject(ContentStreamingManager, "ContentStreamingManager");
    QRContentModule::VisitFields(v);
}

void FaceFilterOpenModule::Awake() { DI::Resolve(*this); }

// Null content is refused before anything changes; otherwise the result is true, even when either
// injected reference is empty and its step is skipped.
bool FaceFilterOpenModule::ShowContent(std::shared_ptr<const QRContent> content) {
    if (!content) return false;
    QRContentModule::ShowContent(content);
    if (auto* streaming = ContentStreamingManager.Get()) streaming->SetFaceTrackingID(content->faceFilter, false);
    if (auto* options = UI_FilterOptions.Get()) options->Show();
    return true;
}

}  // namespace QRHarbor
