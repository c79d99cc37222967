#pragma once
// The system's handler for links (the browser, the mail or phone app). The desktop opener does
// not start programs: it logs each link it is asked to open and keeps the list, so a visit or a
// test can see what the app opened. Only web, mail, phone and map-position links are opened;
// anything else (a file, a script, an app scheme) is refused with a warning.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the link is refused.
    virtual bool Open(const std::string& url) = 0;

    static constexpr std::size_t kMaxUrlBytes = 2048;
    // http, https, mailto or tel, or geo with a readable "lat,lon" position first, without control
    // characters or spaces, at most kMaxUrlBytes.
    static bool IsOpenable(std::string_view url);
};

class LoggingUrlOpener final : public UrlOpener {
public:
    bool Open(const std::string& url) override;
    const std::vector<std::string>& Opened() const { return opened; }

private:
    std::vector<std::string> opened;
};

}  // namespace eng
