#pragma once
// A 3D object target: its id, the content placed on it and the data files that describe the
// object to a tracker. Nothing in the app reads it yet; it travels with downloaded content.

#include <memory>
#include <string>
#include <vector>

#include "engine/prefab/DataAsset.h"
#include "engine/prefab/ObjectTemplate.h"

class ObjectTargetInfo : public eng::DataAsset {
public:
    // A named data file of the content (its content key).
    struct FileInfo {
        std::string name;
        std::string key;
        void VisitFields(eng::FieldVisitor& v) {
            v.Field(name, "name");
            v.Field(key, "key");
        }
    };

    std::string ID;
    std::shared_ptr<eng::ObjectTemplate> Content;
    std::vector<FileInfo> TargetFiles;

    void VisitFields(eng::FieldVisitor& v) override;
};
