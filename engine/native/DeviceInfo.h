#pragma once
// What the machine says about itself: the model, the operating system with its version and the
// memory. The desktop reads them from the kernel's files under `root` ("/" on a real machine);
// each value falls back to a plain default when its file is missing or does not read.

#include <filesystem>
#include <string>

namespace eng {

struct DeviceInfo {
    std::string model = "Desktop";
    std::string operatingSystem = "Linux";
    int memoryMegabytes = 0;  // 0: unknown

    static DeviceInfo ReadDesktop(const std::filesystem::path& root = "/");
};

}  // namespace eng
