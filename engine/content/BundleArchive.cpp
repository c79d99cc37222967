/*
 * Indexes a ustar archive once and then reads entries straight from the file by offset. Open walks
 * all headers up to the end block through ReadIndex and returns null at the first one it cannot
 * accept, so an archive that is handed out has a complete index. Only names, offsets and sizes
 * stay in memory; Find looks a name up, and both Read forms fetch data with pread.
 */
#include "engine/content/BundleArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace eng {

namespace {

// Offsets of the ustar header fields.
constexpr std::size_t kName = 0, kNameLen = 100;
constexpr std::size_t kSize = 124, kSizeLen = 12;
constexpr std::size_t kChecksum = 148, kChecksumLen = 8;
constexpr std::size_t kType = 156;
constexpr std::size_t kMagic = 257;
constexpr std::size_t kPrefix = 345, kPrefixLen = 155;

using Header = std::array<std::uint8_t, BundleArchive::kBlock>;

// A ustar field that fills its whole length has no NUL, hence the bound. The view points into the
// header and holds only until the next one is loaded; ReadIndex copies it into a string.
std::string_view Field(const Header& h, std::size_t at, std::size_t length) {
    const char* begin = reinterpret_cast<const char*>(h.data() + at);
    std::size_t n = 0;
    while (n < length && begin[n] != '\0') ++n;
    return {begin, n};
}

// An octal number field: digits, then NUL or spaces; leading spaces are allowed.
std::optional<std::uint64_t> Octal(const Header& h, std::size_t at, std::size_t length) {
    std::size_t i = 0;
    while (i < length && h[at + i] == ' ') ++i;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < length; ++i) {
        std::uint8_t c = h[at + i];
        if (c < '0' || c > '7') break;
        // A larger value would lose its top bits in the multiplication by 8. As an example of the
        // loop, the digits 644 become 6, 52, then 420.
        if (value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + (c - '0');
        ++digits;
    }
    // A blank field is an error, not a zero.
    if (digits == 0) return std::nullopt;
    for (; i < length; ++i) {
        if (h[at + i] != ' ' && h[at + i] != '\0') return std::nullopt;
    }
    return value;
}

// ReadIndex has to ask this before checking the checksum: a block of zeros has no checksum digits
// and would be refused as damaged.
bool AllZero(const Header& h) {
    for (std::uint8_t b : h) {
        if (b != 0) return false;
    }
    return true;
}

bool ChecksumMatches(const Header& h) {
    auto stored = Octal(h, kChecksum, kChecksumLen);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        // The checksum is defined with its own field read as eight spaces, which add 8 * 32 = 256
        // to the sum.
        sum += (i >= kChecksum && i < kChecksum + kChecksumLen) ? std::uint8_t(' ') : h[i];
    }
    return sum == *stored;
}

// Loops because pread may return fewer bytes than asked or be interrupted by a signal. Reaching
// the end of the file early counts as failure; a length of 0 succeeds without a read. The
// descriptor's own position is neither used nor moved.
bool PreadAll(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A name from the file as it may go into a log line: control characters shown as "?".
std::string Printable(std::string_view name) {
    std::string out;
    for (char c : name) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

std::string Quoted(std::string_view name) {
    std::string out(1, '"');
    out += Printable(name);
    out += '"';
    return out;
}

}  // namespace

// Accepts relative paths made of plain segments. A leading slash makes the first segment empty, so
// absolute paths fail, as do doubled slashes and "." or ".." segments.
bool BundleArchive::IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    std::size_t start = 0;
    // With <= the empty segment after a trailing slash is seen too: for "dir/" the second round
    // starts at 4, the name's size, and returns false.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    for (char c : name) {
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::unique_ptr<BundleArchive> BundleArchive::Open(const std::filesystem::path& path, std::string& error) {
    // Owned from the start, so each failing return below closes the descriptor through the
    // destructor.
    std::unique_ptr<BundleArchive> archive(new BundleArchive());
    archive->path = path;
    archive->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (archive->fd < 0) {
        error = "cannot open the bundle " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    // The index needs a fixed size and reads at arbitrary offsets, which pipes and devices do not
    // offer.
    if (::fstat(archive->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the bundle " + path.string() + " is not a regular file";
        return nullptr;
    }
    archive->fileSize = static_cast<std::uint64_t>(info.st_size);
    if (!archive->ReadIndex(error)) {
        error = "the bundle " + path.filename().string() + " is damaged: " + error;
        return nullptr;
    }
    return archive;
}

BundleArchive::~BundleArchive() {
    if (fd >= 0) ::close(fd);
}

// Walks from header to header, with at on a 512-byte boundary throughout. Entry data is skipped by
// its size and not interpreted.
bool BundleArchive::ReadIndex(std::string& error) {
    if (fileSize % kBlock != 0) {
        error = "its size is not a whole number of 512-byte blocks";
        return false;
    }
    std::uint64_t at = 0;
    Header header{};
    // Headers of small entries lie close together: they are read through a window of the file
    // instead of one read per header.
    constexpr std::size_t kWindow = 64 * 1024;
    std::vector<std::uint8_t> window;
    std::uint64_t windowStart = 0;
    while (true) {
        if (at + kBlock > fileSize) {
            error = "it ends without the end-of-archive block";
            return false;
        }
        // The window is empty in the first round, so this also does the first load. Later it
        // reloads from the current header once that is no longer wholly inside, for instance after
        // a large entry. The check above guarantees at least one full block to load.
        if (at < windowStart || at + kBlock > windowStart + window.size()) {
            window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, fileSize - at)));
            windowStart = at;
            if (!PreadAll(fd, window.data(), window.size(), at)) {
                error = "it cannot be read";
                return false;
            }
        }
        std::memcpy(header.data(), window.data() + (at - windowStart), kBlock);
        if (AllZero(header)) return true;  // the end; what follows is padding
        if (!ChecksumMatches(header)) {
            error = "the header at byte " + std::to_string(at) + " has a wrong checksum";
            return false;
        }
        // The literal is split because "\000" in one piece would be read as a single octal escape.
        if (std::memcmp(header.data() + kMagic, "ustar\0" "00", 8) != 0) {
            error = "the header at byte " + std::to_string(at) + " is not a POSIX ustar header";
            return false;
        }
        auto size = Octal(header, kSize, kSizeLen);
        if (!size) {
            error = "the header at byte " + std::to_string(at) + " has no valid size";
            return false;
        }
        // A path too long for the name field is split at a slash: prefix "a/b" and name "c" give
        // "a/b/c".
        std::string name(Field(header, kPrefix, kPrefixLen));
        if (!name.empty()) name += '/';
        name += Field(header, kName, kNameLen);
        char type = static_cast<char>(header[kType]);
        bool folder = type == '5';
        // Folder names usually end in a slash, which the name check would refuse. A folder stored
        // as "./" becomes "." here and is skipped as the top folder.
        if (folder && !name.empty() && name.back() == '/') name.pop_back();
        while (name.starts_with("./")) name.erase(0, 2);
        if (folder && (name.empty() || name == ".")) {  // the archive's own top folder
            at += kBlock;
            continue;
        }
        if (!IsSafeEntryName(name)) {
            error = "the entry " + Quoted(name) + " has a name that is not a safe relative path";
            return false;
        }
        std::uint64_t dataStart = at + kBlock;
        // Written as a subtraction because dataStart + size could wrap for a huge size. dataStart
        // never exceeds fileSize, as a whole header was found before it.
        if (*size > fileSize - dataStart) {
            error = "the entry " + Quoted(name) + " reaches past the end of the file";
            return false;
        }
        // Older tar writers mark a regular file with NUL instead of '0'.
        if (type == '0' || type == '\0') {
            if (entries.size() >= kMaxEntries) {
                error = "it holds more than " + std::to_string(kMaxEntries) + " entries";
                return false;
            }
            // The number stored is the place the entry takes in the push_back below, so the two
            // must stay together. A repeated name fails instead of replacing the earlier entry.
            if (!byName.emplace(name, entries.size()).second) {
                error = "the entry " + Quoted(name) + " is there twice";
                return false;
            }
            entries.push_back({name, dataStart, *size});
        } else if (!folder) {
            error = "the entry " + Quoted(name) + " is not a file (type '" + std::string(1, type) +
                    "'); bundles hold files only";
            return false;
        }
        // Data is padded to whole blocks: 700 bytes take 2 blocks, so the next header is 1024
        // bytes after dataStart; an empty file takes none.
        std::uint64_t blocks = (*size + kBlock - 1) / kBlock;
        at = dataStart + blocks * kBlock;
    }
}

std::vector<std::string> BundleArchive::Names() const {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

// Returns null for an unknown name. Folders are checked but not indexed, so they are not found
// either.
const BundleEntry* BundleArchive::Find(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &entries[it->second];
}

bool BundleArchive::Read(const BundleEntry& entry, std::uint64_t offset, std::span<std::uint8_t> out) const {
    // Testing the offset first keeps the subtraction from wrapping. In a 100-byte entry, 20 bytes
    // at offset 90 fail because only 10 are left; nothing is read in part.
    if (offset > entry.size || out.size() > entry.size - offset) return false;
    return PreadAll(fd, out.data(), out.size(), entry.offset + offset);
}

std::optional<std::string> BundleArchive::Read(std::string_view name, std::string& error, std::size_t maxBytes) const {
    const BundleEntry* entry = Find(name);
    if (!entry) {
        error = "the bundle " + path.filename().string() + " holds no entry " + Printable(name);
        return std::nullopt;
    }
    // Checked before the string is allocated, so the size in the header cannot demand more memory
    // than the caller allows.
    if (entry->size > maxBytes) {
        error = "the entry " + Quoted(name) + " holds " + std::to_string(entry->size) + " bytes, more than " +
                std::to_string(maxBytes);
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(entry->size), '\0');
    if (!Read(*entry, 0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()))) {
        error = "the entry " + Quoted(name) + " cannot be read from " + path.filename().string();
        return std::nullopt;
    }
    return bytes;
}

}  // namespace eng
