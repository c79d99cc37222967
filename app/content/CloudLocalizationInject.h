#pragma once
// Binds a text display to an entry of the string table that the database patches
// ("CloudLocalization" unless set otherwise), on its first frame and whenever Set is called.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class LocalizeStringEvent;
}

class CloudLocalizationInject : public eng::Behaviour {
public:
    static constexpr const char* kDefaultTable = "CloudLocalization";

    eng::Ref<eng::LocalizeStringEvent> localizedText;
    std::string table = kDefaultTable;
    std::string key;

    // With both a table and a key: binds `localizedText` to that entry and shows its text.
    // Otherwise nothing changes.
    void Set();

    void VisitFields(eng::FieldVisitor& v) override;

protected:
    void Start() override { Set(); }
};
