/*
 * Keeps four links as visited fields and gives each a parameterless share method. All four go
 * through Open, which checks the link before passing it to the platform's URL service.
 */
#include "app/screens/UI_AboutMuseumShareButtons.h"

#include "app/content/WebLinks.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/native/NativeServices.h"

void UI_AboutMuseumShareButtons::VisitFields(eng::FieldVisitor& v) {
    v.Field(InstagramLink, "InstagramLink");
    v.Field(TikTokLink, "TikTokLink");
    v.Field(FacebookLink, "FacebookLink");
    v.Field(GoogleMapsLink, "GoogleMapsLink");
    eng::Behaviour::VisitFields(v);
}

// `what` is used only in the log lines. Nothing is returned, so a caller can't tell a refused link
// from an opened one.
void UI_AboutMuseumShareButtons::Open(const std::string& link, const char* what) const {
    auto web = WebLinks::ToWebLink(link);
    if (!web) {
        eng::Log::Warning("[UI] The museum's {} link \"{}\" is not opened: only http and https links are", what,
                          eng::LogSafe(link));
        return;
    }
    eng::Log::Info("[UI] Opening the museum's {} link", what);
    // Opens the value that ToWebLink returned, not the raw field, so the check above can't be
    // bypassed.
    eng::NativeServices::Get().Urls().Open(*web);
}

void UI_AboutMuseumShareButtons::ShareIG() { Open(InstagramLink, "Instagram"); }
void UI_AboutMuseumShareButtons::ShareTikTok() { Open(TikTokLink, "TikTok"); }
void UI_AboutMuseumShareButtons::ShareFB() { Open(FacebookLink, "Facebook"); }
void UI_AboutMuseumShareButtons::ShareGoogle() { Open(GoogleMapsLink, "Google Maps"); }
