/*
 * Fetches the QR manager through one shared promise and Handle.
 */
#include "app/startup/_P.h"

#include "app/qr/QRManager.h"

Kit::InstanceManagement::InstancePromise<QRHarbor::QRManager> _P::QRManagerPromise;

QRHarbor::QRManager* _P::QRManager() { return Handle(QRManagerPromise.Get()); }
