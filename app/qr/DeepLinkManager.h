#pragma once
// Links into the app that name a code: the text after the first "?" is an exhibit of the museum's
// own site, opened as if its address had been scanned. The launch link is opened once the AR
// session is initialized; a link activated while the app runs only while the AR session runs.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Sequence.h"

class ARManager;

namespace QRHarbor {

class QRContentManager;

class DeepLinkManager : public eng::Behaviour {
public:
    static constexpr std::size_t kMaxLinkBytes = 2048;

    static eng::Ref<DeepLinkManager> Instance;

    eng::Ref<ARManager> arManager;
    eng::Ref<QRContentManager> qrContentManager;
    // Query parts that open nothing, in lower case.
    std::vector<std::string> blackList;

    void VisitFields(eng::FieldVisitor& v) override;

    // A link activated while the app runs.
    void OnDeepLinkActivated(const std::string& link);
    void OpenLink(const std::string& link);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    eng::Sequence OpenOnStart(std::string link);

    eng::EventHandlerId handler = 0;
};

}  // namespace QRHarbor
