#pragma once
// Localization files held in memory by name (tests, tools, tables built into a host).

#include <map>

#include "engine/l10n/TableSource.h"

namespace eng {

class MemoryTableSource final : public TableSource {
public:
    void Set(const std::string& name, std::string text) { files[name] = std::move(text); }
    void Remove(const std::string& name) { files.erase(name); }
    int ReadCount() const { return reads; }

    std::optional<std::string> Read(const std::string& name, std::string& error) override;

private:
    std::map<std::string, std::string> files;
    int reads = 0;
};

}  // namespace eng
