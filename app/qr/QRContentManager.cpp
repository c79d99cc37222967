/*
 * Carries a scanned text through matching to an open page and tracks which content is open.
 * SelectMarker and SelectText look the text up and pass a match to SelectContent, which hides the
 * previous content's module, sets CurrentContent and shows the new one. When a page closes, its
 * module reports back through the two-argument DeselectCurrentContent. The list arrives by
 * callback after Start has asked for it, so a selection may come before there is one. Contents are
 * shared pointers, so the open one survives a replaced list.
 */
#include "app/qr/QRContentManager.h"

#include <array>

#include "app/content/ContentStreamingManager.h"
#include "app/content/WebLinks.h"
#include "app/content/WebManager.h"
#include "app/data/DatabaseManager.h"
#include "app/data/LocalizationPatcher.h"
#include "app/device/AnalyticsManager.h"
#include "app/foundation/DI.h"
#include "app/qr/Helpers.h"
#include "app/startup/PreferencesManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/native/NativeServices.h"

namespace QRHarbor {

// moduleDict and contentList are not visited: Start and DownloadContentList build them at run
// time.
void QRContentManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(WebManager, "WebManager");
    v.Field(ContentStreamingManager, "ContentStreamingManager");
    v.Field(modules, "modules");
    v.Inject(DatabaseManager, "DatabaseManager");
    v.Field(qrDocumentStartTime, "qrDocumentStartTime");
    v.Field(siteHost, "siteHost");
    eng::Behaviour::VisitFields(v);
}

void QRContentManager::Awake() {
    // A localization patch changes the texts of the records: the list is fetched again.
    LocalizationPatcher::SetQRContentReloader(*this, [this] { DownloadContentList(); });
    DI::Resolve(*this);
}

// The reloader captured a raw `this`, so it has to be removed before the object goes.
void QRContentManager::OnDestroy() { LocalizationPatcher::ClearQRContentReloader(*this); }

void QRContentManager::Start() {
    for (auto& ref : modules) {
        auto* module = ref.Get();
        if (!module) continue;
        // Initialize runs for a duplicate module too; only the first of a content type enters the
        // dictionary and is ever shown.
        module->Initialize(*this);
        if (!moduleDict.emplace(module->ContentType(), module).second)
            eng::Log::Error("[QRContentManager] A second module for {} is left out: one module per content type",
                            QRContentTypeName(module->ContentType()));
    }
    DownloadContentList();
}

void QRContentManager::DownloadContentList() {
    auto* database = DatabaseManager.Get();
    if (!database) {
        eng::Log::Error("[QRContentManager] There is no database to download the QR content from");
        return;
    }
    // The answers may come after this object is destroyed, so the callbacks hold a reference and
    // test it instead of capturing `this`.
    eng::Ref<QRContentManager> self(this);
    database->FetchQRContent(
        [self](const std::vector<DB_QRContent>& records) {
            // emplace discards the former list as a whole, so a reload leaves no old records
            // behind.
            if (auto* m = self.Get()) m->contentList.emplace(records);
        },
        this);
    database->FetchFaceFilters(
        [self](const std::vector<FaceFilter>& filters) {
            auto* m = self.Get();
            if (!m) return;
            if (auto* streaming = m->ContentStreamingManager.Get()) streaming->faceFilters = filters;
        },
        this);
}

// Runs before any matching, as the segment search scans the text once for each record. The limit
// counts bytes, not characters, and a text of exactly kMaxCodeTextBytes passes.
bool QRContentManager::AcceptableText(const std::string& text) {
    if (WebLinks::HasControlCharacters(text)) {
        eng::Log::Warning("[QRContentManager] A code text with control characters is not opened: {}",
                          eng::LogSafe(text));
        return false;
    }
    if (text.size() > kMaxCodeTextBytes) {
        eng::Log::Warning("[QRContentManager] A code text of {} bytes is not opened (at most {}): {}", text.size(),
                          kMaxCodeTextBytes, eng::LogSafe(text));
        return false;
    }
    return true;
}

// Goes from the strictest match to the loosest. Null means no match or no list yet; in the latter
// case the call only starts the download.
std::shared_ptr<const QRContent> QRContentManager::ContainsContent(const std::string& id) {
    if (!contentList) {
        eng::Log::Warning("QR Content list not downloaded, downloading it now");
        DownloadContentList();
        return nullptr;
    }
    // A whole code text (a web address, a deep link) is no clear id: missing from the dictionary is
    // expected, and the steps below find it by its segments.
    const bool wholeText = id.find('/') != std::string::npos;
    if (auto found = contentList->GetContent(id, !wholeText)) return found;
    for (const auto& item : contentList->content)
        if (item->clearID() == id) return item;
    // The full id is compared before segments, so "exhibits/A1" finds the record of that id even
    // when a record "A1" stands earlier in the list.
    for (const auto& item : contentList->content)
        if (item->id == id) return item;
    // The content id as whole "/" segments of the text: at the start or after "/", and at the end
    // or before "/". "exhibits/BA1" is no match for "A1".
    for (const auto& item : contentList->content) {
        const std::string& wanted = item->id;
        // An empty id would be found at position 0 and match any text that begins with "/".
        if (wanted.empty()) continue;
        // Every occurrence is tried, not just the first: in "x/A12/A1" the id "A1" fails at
        // position 2, where "2" follows, and matches at position 6.
        for (auto at = id.find(wanted); at != std::string::npos; at = id.find(wanted, at + 1)) {
            auto end = at + wanted.size();
            bool startsSegment = at == 0 || id[at - 1] == '/';
            bool endsSegment = end == id.size() || id[end] == '/';
            if (startsSegment && endsSegment) return item;
        }
    }
    // Last, the text's own clear id goes through the same steps. This finds a record "p/q/A1" from
    // the text "r/s/A1", where the full ids differ.
    if (wholeText) return ContainsContent(Helpers::GetClearContent(id));
    return nullptr;
}

void QRContentManager::SelectMarker(const QRMarkerInfo& marker) {
    if (!contentList) {
        eng::Log::Warning("QR Content list not downloaded, downloading it now");
        DownloadContentList();
    }
    // Tested again because the list is there only if the fetch has already answered. Without a
    // list or a match, the original text goes the longer way through SelectText.
    if (contentList) {
        if (auto found = contentList->GetContent(marker.content)) {
            SelectContent(found);
            return;
        }
    }
    SelectText(marker.originalContent);
}

void QRContentManager::SelectText(const std::string& text) {
    if (!AcceptableText(text)) return;
    // SelectContent raises OnQRSelected itself, so returning here keeps it to one event for each
    // selection.
    if (auto found = ContainsContent(text)) {
        SelectContent(found);
        return;
    }
    OnQRSelected.Invoke(text);
    auto logged = eng::LogSafe(text);
    eng::Log::Info("No content found for marker with id {}. Opening website: {}", logged, logged);
    // Listeners have heard of the text by now, but a foreign address goes no further: only the
    // museum's own site is opened from an unmatched code.
    if (!IsOwnSite(text)) return;
    if (auto* web = WebManager.Get()) web->OpenWebsite(text);
    if (auto* streaming = ContentStreamingManager.Get()) streaming->SetFaceTrackingID("", false);
}

bool QRContentManager::IsOwnSite(const std::string& text) const {
    // "^(https?://)?(www\.)?" + host + "(/.*)?$", written out: every optional prefix is tried, as
    // the pattern would backtrack into it.
    if (siteHost.empty()) return false;
    std::string_view whole(text);
    auto hostAndPath = [this](std::string_view rest) {
        if (!rest.starts_with(siteHost)) return false;
        rest.remove_prefix(siteHost.size());
        // The host must end the text or be followed by "/", so a longer name that merely begins
        // with the host is refused, as is a host with a port.
        return rest.empty() || rest.front() == '/';
    };
    auto withWww = [&](std::string_view rest) {
        return hostAndPath(rest) || (rest.starts_with("www.") && hostAndPath(rest.substr(4)));
    };
    if (withWww(whole)) return true;
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (whole.starts_with(scheme) && withWww(whole.substr(scheme.size()))) return true;
    return false;
}

void QRContentManager::SelectContent(std::shared_ptr<const QRContent> content) {
    if (!content) return;
    // Raised before the type check, so listeners also hear of a content that opens nothing. In
    // that case the content already open stays open.
    OnQRSelected.Invoke(content->id);
    if (!content->knownType) {
        // Taken as a web page it would open "https://" + its id, which is no page of anyone's.
        eng::Log::Warning("[QRContentManager] {} has the unknown content type \"{}\": nothing opens",
                          eng::LogSafe(content->id), eng::LogSafe(content->typeText));
        return;
    }
    // The old module is hidden while CurrentContent still names its content, since the module is
    // looked up by that content's type.
    if (CurrentContent) {
        if (auto* open = GetModuleByType(CurrentContent->contentType)) open->HideContent();
    }
    if (auto* streaming = ContentStreamingManager.Get()) streaming->SetFaceTrackingID(content->faceFilter, false);
    CurrentContent = content;
    // The start time is taken before the page is shown, so it is set even if the module closes the
    // page at once.
    if (content->contentType == QRContentType::Document) qrDocumentStartTime = static_cast<float>(eng::Time::Seconds());
    if (auto* module = GetModuleByType(content->contentType)) {
        PreferencesManager::SetPreference(PreferenceType::MapUnlocked, true);
        // ShowContent may itself lead to another selection, so CurrentContent is cleared only
        // while it is still this content.
        if (!module->ShowContent(content) && CurrentContent == content) {
            // Nothing opened, so nothing will close: the code must get its reticle back.
            eng::Log::Warning("[QRContentManager] {} has nothing to show and is deselected",
                              eng::LogSafe(content->id));
            CurrentContent = nullptr;
        }
        return;
    }
    OpenWithoutModule(*content);
}

// Handles kinds that have no module: an external link leaves the app through the platform, an
// embedded page opens in WebManager with the content's id as its address, and other kinds open
// nothing.
void QRContentManager::OpenWithoutModule(const QRContent& content) {
    switch (content.contentType) {
        case QRContentType::ExternalWeb: {
            auto link = WebLinks::ToWebLink(content.webLink);
            if (!link) {
                eng::Log::Warning("[QRContentManager] The web link of {} is not opened: only http and https links are: {}",
                                  eng::LogSafe(content.id), eng::LogSafe(content.webLink));
                return;
            }
            eng::NativeServices::Get().Urls().Open(*link);
            return;
        }
        case QRContentType::EmbedWeb:
            eng::Log::Info("Opening museum website: {}", eng::LogSafe(content.id));
            if (auto* web = WebManager.Get()) web->OpenWebsite(content.id);
            return;
        default:
            return;
    }
}

void QRContentManager::DeselectCurrentContent(QRContentModule* module, const QRContent* content) {
    if (!module || !CurrentContent || !content) return;
    if (module->ContentType() != CurrentContent->contentType) return;
    // A page that closes late (after another content of its kind was opened) must not close that one.
    if (content != CurrentContent.get()) return;
    auto closing = CurrentContent;
    // For a document opened at 120 s and closed at 150.5 s, 30.5 is logged.
    AnalyticsManager::LogQRClosed(closing->id, static_cast<float>(eng::Time::Seconds()) - qrDocumentStartTime);
    qrDocumentStartTime = 0;
    eng::Log::Info("{} is deselected", eng::LogSafe(closing->id));
    CurrentContent = nullptr;
}

void QRContentManager::DeselectCurrentContent() {
    eng::Log::Info("Deselecting content");
    if (!CurrentContent) return;
    eng::Log::Info("Getting module by type: {}", QRContentTypeName(CurrentContent->contentType));
    // This copy keeps the content alive while its raw pointer is in use, even once CurrentContent
    // is cleared.
    auto open = CurrentContent;
    DeselectCurrentContent(GetModuleByType(open->contentType), open.get());
}

// Null for a kind without a module and also for a module that no longer exists, so callers have to
// test the result.
QRContentModule* QRContentManager::GetModuleByType(QRContentType type) const {
    auto it = moduleDict.find(type);
    return it == moduleDict.end() ? nullptr : it->second.Get();
}

}  // namespace QRHarbor
