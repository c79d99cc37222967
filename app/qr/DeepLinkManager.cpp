/*
 * Turns links into the app into selected exhibits. Awake subscribes to links that arrive while the
 * app runs and, if a link launched the app, starts a sequence that waits for the AR manager to be
 * initialized; both ways end in OpenLink. OpenLink checks the text, cuts out what follows the
 * first question mark, drops parts found on blackList and passes an address on the site's host to
 * the content manager.
 */
#include "app/qr/DeepLinkManager.h"

#include <algorithm>

#include "app/ar/ARManager.h"
#include "app/qr/QRContentManager.h"
#include "engine/core/AsciiText.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/native/NativeServices.h"

namespace QRHarbor {

eng::Ref<DeepLinkManager> DeepLinkManager::Instance;

namespace {

// Links are ASCII (other characters come percent-encoded): a byte outside the printable range is
// no link the system hands over.
bool IsLinkText(const std::string& link) {
    if (link.empty() || link.size() > DeepLinkManager::kMaxLinkBytes) return false;
    return std::all_of(link.begin(), link.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        // Rejects control characters, the space (0x20), DEL (0x7f) and each byte from 0x80 up.
        return b > 0x20 && b < 0x7f;
    });
}

}  // namespace

void DeepLinkManager::VisitFields(eng::FieldVisitor& v) {
    v.Field(arManager, "arManager");
    v.Field(qrContentManager, "qrContentManager");
    v.Field(blackList, "blackList");
    eng::Behaviour::VisitFields(v);
}

void DeepLinkManager::Awake() {
    Instance = this;
    handler = eng::NativeServices::Get().DeepLinkActivated.Add(
        *this, [this](const std::string& link) { OnDeepLinkActivated(link); });
    std::string launch = eng::Platform::LaunchUrl();
    // OpenOnStart takes the link by value, since the coroutine goes on after this local string is
    // gone.
    if (!launch.empty()) StartSequence(OpenOnStart(std::move(launch)));
}

void DeepLinkManager::OnDestroy() {
    eng::NativeServices::Get().DeepLinkActivated.Remove(handler);
    if (Instance.Get() == this) Instance = nullptr;
}

eng::Sequence DeepLinkManager::OpenOnStart(std::string link) {
    // arManager is looked up on each check, so a manager that is not there yet only prolongs the
    // wait.
    co_await eng::Until([this] {
        auto* manager = arManager.Get();
        return manager && manager->Initialized();
    });
    eng::Log::Info("Deeplink on start");
    OpenLink(link);
}

void DeepLinkManager::OnDeepLinkActivated(const std::string& link) {
    auto* manager = arManager.Get();
    auto* session = manager ? manager->ARSession() : nullptr;
    if (!session || !session->IsActiveAndEnabled()) {
        eng::Log::Info("[DeepLink] The AR session is not running; the link is not opened: {}", eng::LogSafe(link));
        return;
    }
    OpenLink(link);
}

void DeepLinkManager::OpenLink(const std::string& link) {
    eng::Log::Info("Opening deeplink: {}", eng::LogSafe(link));
    if (!IsLinkText(link)) {
        eng::Log::Warning("[DeepLink] The link is not opened: it is empty, longer than {} bytes or holds bytes "
                          "that are no printable ASCII",
                          kMaxLinkBytes);
        return;
    }
    auto question = link.find('?');
    if (question == std::string::npos) return;
    // Keeps all that follows the first mark, later marks included: "x?a?b" gives "a?b".
    std::string part = link.substr(question + 1);
    std::string lowered = eng::AsciiLower(part);
    // The whole part must match an entry, ignoring ASCII case: an entry "menu" stops "Menu" but
    // not "menu=1".
    for (const auto& entry : blackList)
        if (eng::AsciiLower(entry) == lowered) return;
    auto* manager = qrContentManager.Get();
    if (!manager) return;
    std::string address = "https://" + manager->siteHost + "/" + part;
    eng::Log::Info("QR Link: {}", address);
    manager->SelectText(address);
}

}  // namespace QRHarbor
