/*
 * Passes a link to the system only after the shared link rule has accepted it, and hands over the
 * rule's result, not the caller's text.
 */
#include "app/content/WebManager.h"

#include "app/content/WebLinks.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/native/NativeServices.h"

void WebManager::VisitFields(eng::FieldVisitor& v) { eng::Behaviour::VisitFields(v); }

bool WebManager::OpenWebsite(const std::string& url) {
    auto link = WebLinks::ToWebLink(url);
    if (!link) {
        eng::Log::Warning("[WebManager] Not opening \"{}\": only http and https links are opened",
                          eng::LogSafe(url));
        return false;
    }
    eng::Log::Info("TEMP!");
    // The result is the system handler's own answer, so false can also come from here.
    return eng::NativeServices::Get().Urls().Open(*link);
}
