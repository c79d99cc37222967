/*
 * Opens a content on the document page: background, picture, title, body text, video link and
 * commentary. ShowContent checks that there is something to show and asks for the background; when
 * that arrives or fails, FinishLoading fills the page and shows the Document context. The
 * localized texts come through callbacks of their own. Each accepted ShowContent raises loading,
 * and a callback carrying an older number returns without touching the page. OnHide closes what
 * FinishLoading began: power saving goes off and the content is deselected.
 */
#include "app/qr/DocumentModule.h"

#include "app/content/ContentStreamingManager.h"
#include "app/content/UI_CloudImage.h"
#include "app/content/WebManager.h"
#include "app/device/AnalyticsManager.h"
#include "app/device/PowerSavingManager.h"
#include "app/foundation/DI.h"
#include "app/qr/AudioModule.h"
#include "app/qr/DocumentModuleReferenceProvider.h"
#include "app/qr/QRContentManager.h"
#include "app/startup/ContextManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/ui/LayoutRebuilder.h"

namespace QRHarbor {

namespace {

constexpr const char* kEnglishLocale = "en";

bool IsBlank(std::string_view text) { return eng::TrimAscii(text).empty(); }

template <class T>
void SetActive(const eng::Ref<T>& ref, bool active) {
    if (auto* c = ref.Get()) c->GetSceneObject().SetActive(active);
}

}  // namespace

void DocumentModule::VisitFields(eng::FieldVisitor& v) {
    v.Field(contentStreamingManager, "contentStreamingManager");
    v.Field(webManager, "webManager");
    v.Field(audioModule, "audioModule");
    v.Field(PowerSavingManager, "PowerSavingManager");
    v.Inject(refs, "refs");
    QRContentModule::VisitFields(v);
}

void DocumentModule::Awake() { DI::Resolve(*this); }

// Splits at the first "###": "Intro ### More" gives "Intro" and "More", and a second "###" stays
// in the second part. Without the marker the text comes back untrimmed, with an empty second part.
std::pair<std::string, std::string> DocumentModule::SplitMoreInfo(const std::string& text) {
    auto at = text.find("###");
    if (at == std::string::npos) return {text, ""};
    return {std::string(eng::TrimAscii(std::string_view(text).substr(0, at))),
            std::string(eng::TrimAscii(std::string_view(text).substr(at + 3)))};
}

bool DocumentModule::ShowContent(std::shared_ptr<const QRContent> content) {
    if (!content) return false;
    if (!refs) {
        eng::Log::Error("[DocumentModule] The document page is missing; {} is not opened", eng::LogSafe(content->id));
        return false;
    }
    // An audio clip alone does not count here: the page needs a text, a title or a picture.
    if (content->textContent.IsEmpty() && content->title.IsEmpty() && content->imageReference.empty()) {
        eng::Log::Warning("[DocumentModule] {} has no text, title or picture; nothing opens",
                          eng::LogSafe(content->id));
        return false;
    }
    QRContentModule::ShowContent(content);
    // The number of this show. If a second ShowContent comes while the first background still
    // loads, loading goes from, say, 4 to 5, and the first callback, holding 4, gives up.
    auto show = ++loading;
    auto* streaming = contentStreamingManager.Get();
    if (!streaming) {
        FinishLoading(content);
        return true;
    }
    // The callbacks hold a Ref and look the module up again, since it may be destroyed before the
    // download ends.
    eng::Ref<DocumentModule> self(this);
    auto placePicture = [self, show, content](const eng::LoadedAsset* background) {
        auto* module = self.Get();
        if (!module || module->loading != show) return;
        auto* r = module->refs.Get();
        if (!r) return;
        if (background)
            if (auto* image = r->documentBackground.Get()) image->sprite = background->key;
        if (auto* cloud = r->documentImage.Get()) {
            bool hasImage = !content->imageReference.empty();
            // Switched off for a content without a picture, or the previous content's picture
            // would stay on the page.
            cloud->GetSceneObject().SetActive(hasImage);
            if (hasImage) cloud->Set(content->imageReference, 0, 0);
        }
        module->FinishLoading(content);
    };
    // A background that does not come is no reason to keep the document closed: it opens on the
    // page's own background.
    streaming->HandleDownload(
        content->backgroundImageReference, "Sprite",
        [placePicture](const eng::LoadedAsset& asset) { placePicture(&asset); },
        [placePicture, content] {
            eng::Log::Warning("[DocumentModule] The background {} did not load; the document opens without it",
                              eng::LogSafe(content->backgroundImageReference));
            placePicture(nullptr);
        },
        nullptr);
    return true;
}

void DocumentModule::FinishLoading(std::shared_ptr<const QRContent> content) {
    auto* r = refs.Get();
    if (!r) return;
    AnalyticsManager::LogQROpened(content->id);
    SetActive(r->documentBackground, true);
    LoadBody(*content);
    LoadTitle(*content);
    if (auto* container = r->externalVideoLinkContainer.Get()) {
        bool hasLink = !IsBlank(content->webLink);
        if (hasLink) {
            if (auto* button = r->externalVideoLinkButton.Get()) {
                // The button is reused from document to document; without Clear a press would also
                // open the links of earlier ones.
                button->onClick.Clear();
                eng::Ref<DocumentModule> self(this);
                std::string link = content->webLink;
                button->onClick.Add(*this, [self, link] {
                    if (auto* module = self.Get())
                        if (auto* web = module->webManager.Get()) web->OpenWebsite(link);
                });
            }
        }
        container->GetSceneObject().SetActive(hasLink);
    }
    // AudioModule refuses a content without a clip, so no audio page opens for it.
    if (auto* audio = audioModule.Get()) audio->ShowContent(content);
    // Lays out the parts already in place before the page is shown; ApplyBody rebuilds again once
    // the text has come.
    RebuildLayout();
    // Marks the document as open: OnHide does nothing while this is empty.
    shownContent = content;
    if (auto* context = ContextManager::Instance.Get()) context->Show(UIContextType::Document);
    if (auto* saving = PowerSavingManager.Get()) saving->TurnOnPowerSaving(true);
}

void DocumentModule::LoadBody(const QRContent& content) {
    auto* r = refs.Get();
    auto* element = r->documentLocalizedText.Get();
    if (content.textContent.IsEmpty()) {
        SetActive(r->documentLocalizedText, false);
        return;
    }
    if (!element) return;
    // An earlier document may have left the English override here; it is reset so that this one
    // starts in the selected language.
    element->StringReference.LocaleOverride.reset();
    element->SetStringReference(content.textContent);
    element->GetSceneObject().SetActive(true);
    eng::Ref<DocumentModule> self(this);
    // Copied, not raised: the body belongs to the show already running.
    auto show = loading;
    eng::LocalizedString reference = content.textContent;
    // The text is fetched here as well as set on the element, because ApplyBody has to split it at
    // the marker.
    reference.GetLocalizedStringAsync(this, [self, show, reference](const eng::LocalizedString::Result& result) {
        auto* module = self.Get();
        if (!module || module->loading != show) return;
        if (!result.ok) {
            eng::Log::Error("Failed to load localized string");
            return;
        }
        // Under an English override even a blank result is final: asking for English again would
        // only repeat the request.
        if (!IsBlank(result.value) || reference.LocaleOverride == kEnglishLocale) {
            module->ApplyBody(result.value);
            return;
        }
        // No translation in the selected language: the English text stands in.
        auto* provider = module->refs.Get();
        if (auto* body = provider ? provider->documentLocalizedText.Get() : nullptr) {
            body->StringReference.LocaleOverride = kEnglishLocale;
            body->RefreshString();
        }
        // The switch to English is made on a copy, leaving the content's own reference as it was.
        eng::LocalizedString english = reference;
        english.LocaleOverride = kEnglishLocale;
        english.GetLocalizedStringAsync(module, [self, show](const eng::LocalizedString::Result& en) {
            auto* m = self.Get();
            if (!m || m->loading != show) return;
            if (!en.ok) {
                eng::Log::Error("Failed to load localized string");
                return;
            }
            m->ApplyBody(en.value);
        });
    });
}

void DocumentModule::ApplyBody(const std::string& text) {
    auto* r = refs.Get();
    if (!r) return;
    bool hasMoreInfo = text.find("###") != std::string::npos;
    auto [intro, details] = SplitMoreInfo(text);
    if (auto* body = r->documentText.Get()) body->text = intro;
    if (auto* more = r->documentMoreInfoText.Get()) more->text = details;
    if (auto* title = r->documentMoreInfoTitle.Get()) title->SetActive(hasMoreInfo);
    // The texts have changed since FinishLoading's rebuild, so the layout is computed anew.
    RebuildLayout();
}

void DocumentModule::LoadTitle(const QRContent& content) {
    auto* r = refs.Get();
    auto* container = r->documentTitleContainer.Get();
    if (content.title.IsEmpty()) {
        if (container) container->GetSceneObject().SetActive(false);
        return;
    }
    auto* title = r->documentTitle.Get();
    if (!title) return;
    title->StringReference.LocaleOverride.reset();
    title->SetStringReference(content.title);
    if (container) container->GetSceneObject().SetActive(true);
    eng::Ref<DocumentModule> self(this);
    auto show = loading;
    content.title.GetLocalizedStringAsync(this, [self, show](const eng::LocalizedString::Result& result) {
        auto* module = self.Get();
        if (!module || module->loading != show) return;
        if (!result.ok) {
            eng::Log::Error("Failed to load localized string");
            return;
        }
        // A blank title falls back to English through the element itself: it has no marker to
        // split at, so no second fetch is needed here.
        if (!IsBlank(result.value)) return;
        auto* provider = module->refs.Get();
        if (auto* element = provider ? provider->documentTitle.Get() : nullptr) {
            element->StringReference.LocaleOverride = kEnglishLocale;
            element->RefreshString();
        }
    });
}

void DocumentModule::RebuildLayout() {
    auto* r = refs.Get();
    if (auto* content = r ? r->documentContent.Get() : nullptr) eng::LayoutRebuilder::ForceRebuildLayoutImmediate(*content);
}

// Only asks for the page to close; power saving and deselection are left to OnHide.
void DocumentModule::HideContent() {
    if (auto* context = ContextManager::Instance.Get()) context->Hide(UIContextType::Document);
}

void DocumentModule::OnHide() {
    // Emptied before the calls below, so a second OnHide, even one they set off, returns at once.
    auto closed = std::move(shownContent);
    shownContent.reset();
    if (!closed) return;
    if (auto* saving = PowerSavingManager.Get()) saving->TurnOffPowerSaving();
    if (auto* manager = qrContentManager.Get()) manager->DeselectCurrentContent(this, closed.get());
}

}  // namespace QRHarbor
