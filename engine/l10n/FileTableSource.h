#pragma once
// Localization files read from one folder. Names are plain file names (letters, digits, "_",
// "-", "." and spaces, not starting with "."): nothing reaches outside the folder. Files larger
// than TableFileFormat::kMaxFileBytes are refused.

#include <filesystem>

#include "engine/l10n/TableSource.h"

namespace eng {

class FileTableSource final : public TableSource {
public:
    explicit FileTableSource(std::filesystem::path folderIn) : folder(std::move(folderIn)) {}

    std::optional<std::string> Read(const std::string& name, std::string& error) override;
    const std::filesystem::path& Folder() const { return folder; }

private:
    std::filesystem::path folder;
};

}  // namespace eng
