#pragma once
// Sets the fields of a component, a data asset or a record from a description's "fields" object,
// through the object's VisitFields. Problems (a key the object has no field for, a value of the
// wrong shape, a reference that cannot be resolved) are collected as texts; the field keeps its
// value then.

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/FieldVisitor.h"
#include "engine/prefab/SharedValue.h"

namespace eng {

struct FieldReaderContext {
    // An object or component of the instance being built, by its description id ("object" or
    // "component" as kind); null when unknown.
    std::function<Object*(const std::string& kind, const std::string& id)> findLocal;
    // A shared object for a {"asset": id}, {"template": id} or {"resource": path} value.
    std::function<SharedValue(const nlohmann::json& reference, const std::type_info& wanted, std::string& error)>
        findShared;
};

class FieldReader final : public FieldVisitor {
public:
    FieldReader(const nlohmann::json& fields, const FieldReaderContext& context, std::string where,
                std::vector<std::string>& problems);
    // Reports the keys that no field took.
    void Finish();

protected:
    void VisitRef(const RefField& field) override;
    void VisitRefList(const RefListField& field) override;
    void VisitValue(const char* name, ValueField value) override;
    void VisitEnum(const EnumField& field) override;
    void VisitShared(const SharedField& field) override;
    void VisitSharedList(const SharedListField& field) override;
    void VisitRecord(const RecordField& field) override;
    void VisitRecordList(const RecordListField& field) override;

private:
    const nlohmann::json* Take(const char* name);
    void Problem(const char* name, const std::string& text);
    // `resolved` is false when the value named something that is not there (a problem is noted).
    Object* ResolveLocal(const nlohmann::json& value, const char* name, bool& resolved);
    SharedValue ResolveShared(const nlohmann::json& value, const std::type_info& wanted, const char* name, bool& resolved);

    const nlohmann::json& fields;
    const FieldReaderContext& context;
    std::string where;
    std::vector<std::string>& problems;
    std::set<std::string> used;
};

}  // namespace eng
