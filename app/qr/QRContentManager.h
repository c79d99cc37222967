#pragma once
// Turns a QR code's text into a content of the database and opens it with the module of its
// kind, or opens a web page when the content is a web link or when nothing matches and the text is
// an address of the museum's own site.
//
// Content records are matched by clear id (the code text's last non-blank "/" segment); a
// tolerant search and segment-bounded id matching follow (ContainsContent).

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qr/QRContent.h"
#include "app/qr/QRContentList.h"
#include "app/qr/QRContentModule.h"
#include "app/qr/QRMarkerInfo.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

class ContentStreamingManager;
class DatabaseManager;
class WebManager;

namespace QRHarbor {

class QRContentManager : public eng::Behaviour {
public:
    eng::Ref<::WebManager> WebManager;
    eng::Ref<::ContentStreamingManager> ContentStreamingManager;
    std::vector<eng::Ref<QRContentModule>> modules;
    eng::Ref<::DatabaseManager> DatabaseManager;
    std::shared_ptr<const QRContent> CurrentContent;
    // The content's id, or the raw text when nothing matched, each time something is selected.
    eng::Event<const std::string&> OnQRSelected;
    float qrDocumentStartTime = 0;
    std::optional<QRContentList> contentList;

    // The host name of the museum's own web site (own-site test and deep links).
    std::string siteHost = "brodec.example";

    void VisitFields(eng::FieldVisitor& v) override;

    void DownloadContentList();
    void SelectMarker(const QRMarkerInfo& marker);
    void SelectText(const std::string& text);
    void SelectContent(std::shared_ptr<const QRContent> content);
    void DeselectCurrentContent();
    // Called by a module when its page has closed: deselects only while `content` is still the
    // open content and of the module's kind.
    void DeselectCurrentContent(QRContentModule* module, const QRContent* content);
    QRContentModule* GetModuleByType(QRContentType type) const;
    std::shared_ptr<const QRContent> ContainsContent(const std::string& id);
    // The whole text is an address of the own site.
    bool IsOwnSite(const std::string& text) const;

    // Longer code texts are refused.
    static constexpr std::size_t kMaxCodeTextBytes = 4096;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // A text that may go through matching: no control characters, not too long.
    static bool AcceptableText(const std::string& text);
    void OpenWithoutModule(const QRContent& content);

    std::map<QRContentType, eng::Ref<QRContentModule>> moduleDict;
};

}  // namespace QRHarbor
