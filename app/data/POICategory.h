#pragma once
// A category of places as the map shows it: the name as a reference into "CloudLocalization",
// built from a database record.

#include <string>

#include "app/data/DB_POI_CATEGORY.h"
#include "engine/l10n/LocalizedString.h"

struct POICategory {
    static constexpr const char* kNameTable = "CloudLocalization";

    eng::LocalizedString Name;
    std::string ID;
    std::string ImageID;

    POICategory() = default;
    explicit POICategory(const DB_POI_CATEGORY& record)
        : Name(kNameTable, record.Name.value_or("")),
          ID(record.ID.value_or("")),
          ImageID(record.ImageID.value_or("")) {}
};
