#include "engine/native/DeviceInfo.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace eng {

namespace {

// The kernel's info files are small; anything longer is not one of them.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::size_t kMaxValueBytes = 128;

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The first line without surrounding blanks and with control characters dropped, cut to a
// length that fits into an analytics parameter.
std::string CleanLine(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > kMaxValueBytes) out.resize(kMaxValueBytes);
    return out;
}

// "MemTotal:       16318864 kB" → megabytes; 0 when the line is missing or does not read.
int MemTotalMegabytes(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemTotal:";
    auto at = meminfo.find(kKey);
    if (at == std::string_view::npos || (at > 0 && meminfo[at - 1] != '\n')) return 0;
    auto rest = meminfo.substr(at + kKey.size());
    auto digits = rest.find_first_not_of(' ');
    if (digits == std::string_view::npos) return 0;
    rest = rest.substr(digits);
    unsigned long long kilobytes = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
    if (ec != std::errc() || std::string_view(end, rest.data() + rest.size()).substr(0, 3) != " kB") return 0;
    unsigned long long megabytes = kilobytes / 1024;
    return megabytes > 0x7fffffffULL ? 0 : static_cast<int>(megabytes);
}

}  // namespace

DeviceInfo DeviceInfo::ReadDesktop(const std::filesystem::path& root) {
    DeviceInfo info;
    std::string vendor = CleanLine(ReadSmallFile(root / "sys/devices/virtual/dmi/id/sys_vendor"));
    std::string product = CleanLine(ReadSmallFile(root / "sys/devices/virtual/dmi/id/product_name"));
    if (!product.empty()) info.model = vendor.empty() || product.starts_with(vendor) ? product : vendor + " " + product;
    std::string release = CleanLine(ReadSmallFile(root / "proc/sys/kernel/osrelease"));
    if (!release.empty()) info.operatingSystem = "Linux " + release;
    info.memoryMegabytes = MemTotalMegabytes(ReadSmallFile(root / "proc/meminfo"));
    return info;
}

}  // namespace eng
