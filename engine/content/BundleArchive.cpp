#include "engine/content/BundleArchive.h"

#include <array>
#include <fstream>
#include <system_error>

namespace eng {

namespace {

constexpr std::size_t kBlock = 512;

// An octal field: digits, optionally led by spaces and ended by NUL or space.
std::optional<std::uint64_t> Octal(const char* field, std::size_t length) {
    std::size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
        any = true;
    }
    for (; i < length; ++i)
        if (field[i] != '\0' && field[i] != ' ') return std::nullopt;
    if (!any) return std::nullopt;
    return value;
}

std::string Text(const char* field, std::size_t length) {
    std::size_t n = 0;
    while (n < length && field[n] != '\0') ++n;
    return std::string(field, n);
}

bool IsRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<BundleArchive> BundleArchive::Open(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "the bundle cannot be opened: " + ec.message();
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the bundle cannot be opened";
        return std::nullopt;
    }
    BundleArchive archive;
    archive.file = path;
    std::uint64_t position = 0;
    std::array<char, kBlock> header{};
    while (true) {
        if (position + kBlock > fileSize) {
            error = "the bundle ends without its end marker";
            return std::nullopt;
        }
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(header.data(), kBlock)) {
            error = "the bundle cannot be read";
            return std::nullopt;
        }
        bool zero = true;
        for (char c : header) zero = zero && c == '\0';
        if (zero) break;  // the end marker (a second zero block may follow)

        const std::string at = " (header at byte " + std::to_string(position) + ")";
        unsigned sum = 0;
        for (std::size_t i = 0; i < kBlock; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        auto stored = Octal(&header[148], 8);
        if (!stored || *stored != sum) {
            error = "a header checksum does not match" + at;
            return std::nullopt;
        }
        if (std::string_view(&header[257], 5) != "ustar") {
            error = "the bundle is not a ustar archive" + at;
            return std::nullopt;
        }
        auto size = Octal(&header[124], 12);
        if (!size) {
            error = "an entry size is not readable" + at;
            return std::nullopt;
        }
        std::string name = Text(&header[0], 100);
        std::string prefix = Text(&header[345], 155);
        if (!prefix.empty()) name = prefix + "/" + name;
        // "tar -C folder ." writes every name under "./".
        while (name.rfind("./", 0) == 0) name.erase(0, 2);
        const char type = header[156];
        const std::uint64_t data = position + kBlock;
        if (*size > fileSize - data) {
            error = "the entry " + name + " runs past the end of the bundle";
            return std::nullopt;
        }
        if (type == '5') {
            // A folder: nothing to index.
        } else if (type == '0' || type == '\0') {
            if (!IsRelativePath(name)) {
                error = "the entry name \"" + name + "\" is not a relative path" + at;
                return std::nullopt;
            }
            if (archive.entries.size() >= kMaxEntries) {
                error = "the bundle has more than " + std::to_string(kMaxEntries) + " entries";
                return std::nullopt;
            }
            if (!archive.entries.emplace(name, Entry{data, *size}).second) {
                error = "the entry " + name + " is listed twice";
                return std::nullopt;
            }
        } else {
            error = std::string("the entry ") + name + " is of a kind bundles do not hold (type '" + type + "')";
            return std::nullopt;
        }
        position = data + (*size + kBlock - 1) / kBlock * kBlock;
    }
    return archive;
}

const BundleArchive::Entry* BundleArchive::Find(std::string_view name) const {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : &it->second;
}

std::vector<std::string> BundleArchive::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) names.push_back(name);
    return names;
}

std::optional<std::string> BundleArchive::Read(std::string_view name, std::string& error) const {
    const Entry* entry = Find(name);
    if (!entry) {
        error = "the bundle holds no entry " + std::string(name);
        return std::nullopt;
    }
    if (entry->size > kMaxReadBytes) {
        error = "the entry " + std::string(name) + " is larger than " + std::to_string(kMaxReadBytes) + " bytes";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(entry->size), '\0');
    in.seekg(static_cast<std::streamoff>(entry->offset));
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = "the entry " + std::string(name) + " cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace eng
