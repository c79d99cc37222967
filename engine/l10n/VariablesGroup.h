#pragma once
// A named group of variables ("global") that smart strings address as "{group.name}".

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/l10n/Variable.h"

namespace eng {

class VariablesGroup {
public:
    // Adds or replaces the variable `name`.
    void Add(const std::string& name, std::shared_ptr<IVariable> variable) { variables[name] = std::move(variable); }
    void Remove(const std::string& name) { variables.erase(name); }
    std::shared_ptr<IVariable> Find(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> FindAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(Find(name));
    }
    std::size_t Count() const { return variables.size(); }

private:
    std::map<std::string, std::shared_ptr<IVariable>, std::less<>> variables;
};

}  // namespace eng
