#pragma once
// Opens unlocking contents: the preference the content names is switched on once.

#include "app/qr/QRContentModule.h"

namespace QRHarbor {

class UnlockPreferenceModule : public QRContentModule {
public:
    QRContentType ContentType() const override { return QRContentType::Unlock; }
    bool ShowContent(std::shared_ptr<const QRContent> content) override;
    void HideContent() override {}
};

}  // namespace QRHarbor
