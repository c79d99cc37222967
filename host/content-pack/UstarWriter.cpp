/*
 * Appends each entry to one growing string as a 512-byte header, the file's bytes and zero padding
 * up to the next block. Add makes its checks before it touches that string, so a refused entry
 * leaves the archive as it was. Finish puts the end marker on a copy only, so more entries can be
 * added after it.
 */
#include "host/content-pack/UstarWriter.h"

#include <cstdio>

namespace content_pack {

namespace {

constexpr std::size_t kBlock = 512;

void Put(std::string& header, std::size_t offset, std::string_view text) { header.replace(offset, text.size(), text); }

std::string Octal(unsigned long long value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llo", digits, value);
    return buffer;
}

}  // namespace

bool UstarWriter::Add(std::string_view name, std::string_view bytes, std::string& error) {
    std::string_view prefix, rest = name;
    if (name.size() > 100) {
        // Split at the first "/" that leaves at most 100 bytes for the name part.
        std::size_t split = std::string_view::npos;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '/' && name.size() - i - 1 <= 100) {
                split = i;
                break;
            }
        }
        // With slashes at 10 and 30 in a 120-byte name, the first leaves 109 bytes and the second
        // 89, so the prefix is 30 bytes long. A split at 0 would lose the leading slash.
        if (split == std::string_view::npos || split > 155 || split == 0) {
            error = "the path " + std::string(name) + " is too long for a bundle entry";
            return false;
        }
        prefix = name.substr(0, split);
        rest = name.substr(split + 1);
    }
    // The size field holds eleven octal digits, so 8 GiB less one byte is the limit.
    if (bytes.size() > 077777777777ULL) {
        error = "the file " + std::string(name) + " is too large for a bundle entry";
        return false;
    }
    std::string header(kBlock, '\0');
    Put(header, 0, rest);
    Put(header, 100, "0000644");
    Put(header, 108, "0000000");
    Put(header, 116, "0000000");
    Put(header, 124, Octal(bytes.size(), 11));
    Put(header, 136, "00000000000");
    // The checksum counts its own field as eight spaces, so they must stand here before the sum is
    // taken.
    Put(header, 148, "        ");
    header[156] = '0';
    Put(header, 257, std::string_view("ustar\0" "00", 8));
    Put(header, 329, "0000000");
    Put(header, 337, "0000000");
    Put(header, 345, prefix);
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    Put(header, 148, Octal(sum, 6));
    header[154] = '\0';
    header[155] = ' ';
    data += header;
    data.append(bytes);
    // The outer remainder keeps a full block from getting another: 512 bytes need 0 more, 513 need
    // 511.
    data.append((kBlock - bytes.size() % kBlock) % kBlock, '\0');
    return true;
}

std::string UstarWriter::Finish() const { return data + std::string(2 * kBlock, '\0'); }

}  // namespace content_pack
