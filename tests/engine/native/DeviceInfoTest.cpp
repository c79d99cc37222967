/*
 * Builds small trees of kernel files in a scratch folder and checks the model, system and memory
 * figure that ReadDesktop makes of them. Its argument replaces the root of the file system, so the
 * results don't depend on the machine; the last test passes no argument and reads the real files.
 */
#include "engine/native/DeviceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since opening an ofstream does not, and writes in binary so
// that control characters and line ends arrive unchanged.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DeviceInfoTest, KernelFilesGiveModelSystemAndMemory) {
    museum_test::ScratchDir root;
    Write(root / "sys/devices/virtual/dmi/id/sys_vendor", "LENOVO\n");
    Write(root / "sys/devices/virtual/dmi/id/product_name", "  ThinkPad X1\n");
    Write(root / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    // 16318864 kB divided by 1024 is about 15936.4, and the fraction is dropped to give 15936.
    Write(root / "proc/meminfo", "MemTotal:       16318864 kB\nMemFree:         1000 kB\n");
    auto info = eng::DeviceInfo::ReadDesktop(root.path());
    EXPECT_EQ(info.model, "LENOVO ThinkPad X1");
    EXPECT_EQ(info.operatingSystem, "Linux 6.1.0-18-amd64");
    EXPECT_EQ(info.memoryMegabytes, 15936);
}

TEST(DeviceInfoTest, MissingOrOddFilesFallBackPerValue) {
    struct Case {
        const char* what;
        std::string product;
        std::string meminfo;
        std::string model;
        int megabytes;
    };
    // With QEMU as vendor, the name QEMU Standard PC is not prefixed again. 2048 kB gives 2, while
    // 2048 MB gives 0 because only kB is accepted as the unit. The name of 300 letters comes back
    // with 128.
    const Case cases[] = {
        {"nothing there", "", "", "Desktop", 0},
        {"vendor already in the name", "QEMU Standard PC", "MemTotal: 2048 kB\n", "QEMU Standard PC", 2},
        {"memory in another unit", "Box", "MemTotal: 2048 MB\n", "Box", 0},
        {"memory not a number", "Box", "MemTotal: lots kB\n", "Box", 0},
        {"key inside another line", "Box", "XMemTotal: 2048 kB\n", "Box", 0},
        {"control characters dropped", std::string("Bo\x01x\n", 5), "", "Box", 0},
        {"a long name is cut", std::string(300, 'n'), "", std::string(128, 'n'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        museum_test::ScratchDir root;
        // An empty text means that the file isn't created, so these rows test a missing file, not
        // an empty one.
        if (!c.product.empty()) Write(root / "sys/devices/virtual/dmi/id/product_name", c.product);
        if (std::string(c.what) == "vendor already in the name") Write(root / "sys/devices/virtual/dmi/id/sys_vendor", "QEMU");
        if (!c.meminfo.empty()) Write(root / "proc/meminfo", c.meminfo);
        auto info = eng::DeviceInfo::ReadDesktop(root.path());
        EXPECT_EQ(info.model, c.model);
        EXPECT_EQ(info.operatingSystem, "Linux");
        EXPECT_EQ(info.memoryMegabytes, c.megabytes);
    }
}

TEST(DeviceInfoTest, ThisMachineHasAKernelAndMemory) {
    auto info = eng::DeviceInfo::ReadDesktop();
    EXPECT_EQ(info.operatingSystem.rfind("Linux ", 0), 0u) << info.operatingSystem;
    EXPECT_GT(info.memoryMegabytes, 0);
}

}  // namespace
