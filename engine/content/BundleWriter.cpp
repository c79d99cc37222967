/*
 * Writes a tar archive front to back through one open file. Each entry is a header block, its
 * content, and zeros up to the next block boundary, and all three go through Write, which also
 * feeds the hash and the byte count. Begin must succeed before entries are added, and Finish must
 * follow the last one, since it writes the end blocks and produces the digest. An add that fails
 * midway can leave part of an entry in the file.
 */
#include "engine/content/BundleWriter.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "engine/content/BundleArchive.h"

namespace eng {

namespace {

constexpr std::size_t kTarBlock = BundleArchive::kBlock;

// Works from the last digit back, three bits at a time, and drops bits that do not fit, so callers
// keep values in range. 0644 in a field of 8 becomes "0000644" and a NUL.
void PutOctal(std::array<std::uint8_t, kTarBlock>& h, std::size_t at, std::size_t length, std::uint64_t value) {
    // length - 1 digits with leading zeros, then NUL.
    for (std::size_t i = length - 1; i-- > 0;) {
        h[at + i] = static_cast<std::uint8_t>('0' + (value & 7));
        value >>= 3;
    }
    h[at + length - 1] = 0;
}

// Adds no NUL: the block starts zeroed, and a name of exactly 100 bytes fills its field. The empty
// check keeps a null data pointer away from memcpy.
void PutText(std::array<std::uint8_t, kTarBlock>& h, std::size_t at, std::string_view text) {
    if (!text.empty()) std::memcpy(h.data() + at, text.data(), text.size());
}

}  // namespace

BundleWriter::BundleWriter() = default;

// Closes a file that Finish did not get to close, without writing the end blocks or setting the
// digest.
BundleWriter::~BundleWriter() {
    if (file) std::fclose(file);
}

bool BundleWriter::Begin(const std::filesystem::path& path, std::string& error) {
    target = path;
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    written = 0;
    digest.clear();
    return true;
}

bool BundleWriter::Write(const void* data, std::size_t length, std::string& error) {
    if (!file) {
        error = "the bundle is not open for writing";
        return false;
    }
    if (length > 0 && std::fwrite(data, 1, length, file) != length) {
        error = "cannot write " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    hash.Update(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length));
    written += length;
    return true;
}

// With 512-byte blocks, a size of 1000 leaves a rest of 488 and gets 24 zeros, while a multiple of
// the block size gets none.
bool BundleWriter::Pad(std::uint64_t size, std::string& error) {
    static const std::array<std::uint8_t, kTarBlock> kZero{};
    std::size_t rest = static_cast<std::size_t>(size % kTarBlock);
    return rest == 0 || Write(kZero.data(), kTarBlock - rest, error);
}

// The name and size checks come before the only Write, so a refused entry adds nothing to the
// archive.
bool BundleWriter::Header(std::string_view name, std::uint64_t size, std::string& error) {
    if (!BundleArchive::IsSafeEntryName(name)) {
        error = "the entry name \"";
        error.append(name).append("\" is not safe");
        return false;
    }
    if (size > kMaxEntryBytes) {
        error = "the entry " + std::string(name) + " is larger than a bundle entry may be";
        return false;
    }
    // Names longer than 100 bytes are split at a "/" into the prefix field (at most 155 bytes).
    std::string_view prefix;
    std::string_view base = name;
    if (name.size() > 100) {
        // Takes the last "/" at index 155 or lower, which keeps the prefix within its field and
        // makes the base as short as possible. The slash itself is not stored.
        std::size_t cut = name.rfind('/', 155);
        if (cut == std::string_view::npos || cut == 0 || name.size() - cut - 1 > 100) {
            error = "the entry name " + std::string(name) + " cannot be stored in a ustar header";
            return false;
        }
        prefix = name.substr(0, cut);
        base = name.substr(cut + 1);
    }
    std::array<std::uint8_t, kTarBlock> h{};
    PutText(h, 0, base);
    PutOctal(h, 100, 8, 0644);
    PutOctal(h, 108, 8, 0);
    PutOctal(h, 116, 8, 0);
    PutOctal(h, 124, 12, size);
    PutOctal(h, 136, 12, 0);
    h[156] = '0';
    // The literal is split so that "\0" does not absorb the following zeros as one octal escape,
    // and the length is given because of the embedded NUL.
    PutText(h, 257, std::string_view("ustar\0" "00", 8));
    PutText(h, 345, prefix);
    std::uint64_t sum = 0;
    // The checksum counts its own eight bytes as spaces and must come after the other fields are
    // filled in.
    for (std::size_t i = 0; i < kTarBlock; ++i) sum += (i >= 148 && i < 156) ? std::uint8_t(' ') : h[i];
    PutOctal(h, 148, 7, sum);  // six digits, NUL, then a space, as tar writes it
    h[155] = ' ';
    return Write(h.data(), h.size(), error);
}

bool BundleWriter::AddBytes(std::string_view name, std::string_view bytes, std::string& error) {
    return Header(name, bytes.size(), error) && Write(bytes.data(), bytes.size(), error) && Pad(bytes.size(), error);
}

bool BundleWriter::AddFile(std::string_view name, const std::filesystem::path& source, std::string& error) {
    std::error_code ec;
    std::uint64_t size = std::filesystem::file_size(source, ec);
    if (ec) {
        error = "cannot read " + source.string() + ": " + ec.message();
        return false;
    }
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = "cannot read " + source.string() + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, &std::fclose);
    bool readAll = true;
    bool ok = AddGenerated(
        name, size,
        [&](std::uint64_t, std::span<std::uint8_t> out) {
            // The callback cannot report failure, so a short read is only noted here. The entry
            // still gets its declared length, and AddFile returns false afterwards.
            if (std::fread(out.data(), 1, out.size(), in) != out.size()) readAll = false;
        },
        error);
    if (ok && !readAll) {
        error = "cannot read " + source.string() + " whole (it changed while it was packed)";
        return false;
    }
    return ok;
}

bool BundleWriter::AddGenerated(std::string_view name, std::uint64_t size,
                                const std::function<void(std::uint64_t, std::span<std::uint8_t>)>& fill,
                                std::string& error) {
    if (!Header(name, size, error)) return false;
    std::vector<std::uint8_t> buffer(1 << 20);
    for (std::uint64_t offset = 0; offset < size;) {
        // An entry of 2.5 MiB is filled in pieces of 1, 1 and 0.5 MiB. For size 0 the loop does
        // not run and fill is not called.
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        std::span<std::uint8_t> out(buffer.data(), piece);
        fill(offset, out);
        if (!Write(out.data(), out.size(), error)) return false;
        offset += piece;
    }
    return Pad(size, error);
}

bool BundleWriter::Finish(std::string& error) {
    static const std::array<std::uint8_t, 2 * kTarBlock> kEnd{};
    if (!Write(kEnd.data(), kEnd.size(), error)) return false;
    // The flush must come first: fsync only covers what has already left the stdio buffer.
    bool ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    // fclose stands on the left of && so that the file is closed even when flushing failed.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) {
        error = "cannot finish " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    digest = hash.FinalHex();
    return true;
}

}  // namespace eng
