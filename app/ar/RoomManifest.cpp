/*
 * Looks rooms up by a linear, exact name match and exposes the list to field visitors.
 */
#include "app/ar/RoomManifest.h"

void RoomManifest::VisitFields(eng::FieldVisitor& v) {
    v.Records(Rooms, "Rooms");
    eng::DataAsset::VisitFields(v);
}

const std::string* RoomManifest::Find(const std::string& name) const {
    for (const auto& room : Rooms)
        if (room.name == name) return &room.reference;
    return nullptr;
}
