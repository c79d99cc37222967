#pragma once
// Feeds live values to the localization system's "global" variables: the current time every
// frame, and the count of QR codes opened in this run.

#include "engine/core/Component.h"
#include "engine/core/WallClock.h"

namespace Tools {

class DynamicValues : public eng::Behaviour {
public:
    static constexpr const char* kGroup = "global";
    static constexpr const char* kCurrentTimeVariable = "CurrentTime";
    static constexpr const char* kQRsVariable = "QRs";

    int QRs = 0;

    void VisitFields(eng::FieldVisitor& v) override;

    void IncrementQRs();
    static eng::LocalTime Date();

protected:
    void Update() override;

private:
    bool warnedNoTime = false;
};

}  // namespace Tools
