#pragma once
// A fresh folder under the system's temporary folder, removed with the object: where a test or a
// benchmark keeps the files of the programs it runs.

#include <filesystem>
#include <string>

namespace hostcommon {

class ScratchDir {
public:
    // `prefix` starts the folder's name, so that a left-over folder tells who made it.
    explicit ScratchDir(const std::string& prefix = "museum-server-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }
    // Writes `text` to `name` (creating parent folders) and returns the file's path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path root;
};

}  // namespace hostcommon
