#pragma once
// The app's static accessor over the instance manifest: the QR manager of the AR scene. It lives
// with the start-up parts, not the foundation tools, because it knows that manager.
//
//   if (auto* qr = _P::QRManager()) qr->SetScanning(false);   // null, after an error line, when none

#include "app/foundation/Hub.h"
#include "app/foundation/InstancePromise.h"

namespace QRHarbor {
class QRManager;
}

class _P : public Kit::InstanceManagement::Hub {
public:
    static Kit::InstanceManagement::InstancePromise<QRHarbor::QRManager> QRManagerPromise;

    static QRHarbor::QRManager* QRManager();
};
