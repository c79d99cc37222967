#pragma once
// Opens document contents: background picture, optional cloud picture, the localized text (split
// at "###" into text and more-info), the title, an optional link button, and the narration
// through the audio module; then shows the Document context and switches power saving on (the
// page covers the camera view). Closing the page switches it off.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/qr/QRContentModule.h"
#include "engine/core/Ref.h"

class ContentStreamingManager;
class PowerSavingManager;
class DocumentModuleReferenceProvider;
class WebManager;

namespace QRHarbor {

class AudioModule;

class DocumentModule : public QRContentModule {
public:
    eng::Ref<::ContentStreamingManager> contentStreamingManager;
    eng::Ref<::WebManager> webManager;
    eng::Ref<AudioModule> audioModule;
    eng::Ref<::PowerSavingManager> PowerSavingManager;
    eng::Ref<DocumentModuleReferenceProvider> refs;

    QRContentType ContentType() const override { return QRContentType::Document; }
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override;
    // The document page has been hidden.
    void OnHide();

    void VisitFields(eng::FieldVisitor& v) override;

    // The part before the first "###" and the part after it, both trimmed; the whole text and
    // nothing without one.
    static std::pair<std::string, std::string> SplitMoreInfo(const std::string& text);

protected:
    void Awake() override;

private:
    void FinishLoading(std::shared_ptr<const QRContent> content);
    void LoadBody(const QRContent& content);
    void ApplyBody(const std::string& text);
    void LoadTitle(const QRContent& content);
    void RebuildLayout();

    // The content whose page is up: a late close of an earlier page must not close a newer one.
    std::shared_ptr<const QRContent> shownContent;
    std::uint64_t loading = 0;  // the show whose picture is awaited; older answers are dropped
};

}  // namespace QRHarbor
