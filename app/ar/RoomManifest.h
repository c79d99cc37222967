#pragma once
// The rooms of a museum by name, each with the content key of its content. Nothing in the app
// reads it yet; it travels with downloaded content.

#include <string>
#include <vector>

#include "engine/prefab/DataAsset.h"

class RoomManifest : public eng::DataAsset {
public:
    struct Room {
        std::string name;
        std::string reference;  // a content key
        void VisitFields(eng::FieldVisitor& v) {
            v.Field(name, "name");
            v.Field(reference, "reference");
        }
    };

    // Names are unique; Find takes the first.
    std::vector<Room> Rooms;

    void VisitFields(eng::FieldVisitor& v) override;
    // The content key of the room `name`, or null.
    const std::string* Find(const std::string& name) const;
};
