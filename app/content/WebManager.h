#pragma once
// Opens web pages for link controls and QR contents. Only absolute http and https links leave
// the app; an address without a scheme gets "https://" in front, and any other link is refused
// with a log line. The desktop has no in-app browser: the page goes to the system's link handler.

#include <string>

#include "engine/core/Component.h"

class WebManager : public eng::Behaviour {
public:
    // False (with a warning) when the link is refused.
    bool OpenWebsite(const std::string& url);

    void VisitFields(eng::FieldVisitor& v) override;
};
