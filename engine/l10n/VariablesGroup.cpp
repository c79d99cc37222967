/*
 * Looks a variable up by name, without building a std::string; unknown names give null.
 */
#include "engine/l10n/VariablesGroup.h"

namespace eng {

std::shared_ptr<IVariable> VariablesGroup::Find(std::string_view name) const {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second;
}

}  // namespace eng
