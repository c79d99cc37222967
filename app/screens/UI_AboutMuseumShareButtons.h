#pragma once
// The museum's social links on the map mode's "about the museum" page: its Instagram and TikTok
// profiles, its Facebook page and its place on Google Maps, opened in the system browser or app.
// The addresses are scene data; like every link that leaves the app, only http and https
// addresses are opened (an address without a scheme gets "https://").

#include <string>

#include "engine/core/Component.h"

class UI_AboutMuseumShareButtons : public eng::Behaviour {
public:
    std::string InstagramLink;
    std::string TikTokLink;
    std::string FacebookLink;
    std::string GoogleMapsLink;

    void ShareIG();
    void ShareTikTok();
    void ShareFB();
    void ShareGoogle();

    void VisitFields(eng::FieldVisitor& v) override;

private:
    void Open(const std::string& link, const char* what) const;
};
