// The kit's raw texture file as the picture panel reads it: any bytes give a texture or an error
// line, never an exception, a crash or a read past the data. A file that reads writes back to the
// very same bytes, and its pixels are exactly what it held; no texture is larger than its file.
// Bytes that are not a raw texture file go to the PNG and JPEG decoders with their limits.

#include "app/content/IMGNBL.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const bool raw = IMGNBL::IsInNBLFormat(bytes);
    auto read = IMGNBL::Read(bytes, /*useMipMaps=*/size % 2 == 0);
    if (!read.texture) {
        Require(!read.error.empty());
        return 0;
    }
    Require(read.error.empty());
    const IMGNBL& texture = *read.texture;
    Require(texture.MipmapCount() >= 1);
    Require(texture.MipmapCount() <= IMGNBL::FullChainLength(texture.GetTexture()->Width(), texture.GetTexture()->Height()));
    if (raw) {
        Require(texture.GetImageData() == std::vector<std::uint8_t>(data, data + size));
        Require(texture.GetTexture()->Pixels().size() <= size);
    }
    return 0;
}
