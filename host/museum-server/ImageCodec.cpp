/*
 * Turns PNG or JPEG bytes into packed rows of 8-bit RGB or RGBA pixels, rescales such pixels and
 * encodes them again. Decode picks the library from the leading bytes and refuses oversized
 * pictures before it allocates their pixels. Resize takes its weights from Taps, once for the
 * columns and once for the rows, and TargetSize fills in a missing side from the source
 * proportions. Decode and Encode report failure as an empty optional with the reason in error. No
 * mutable state outlives a call, since each libjpeg run keeps its own in a heap object.
 */
#include "host/museum-server/ImageCodec.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace museum {

namespace {
// On libjpeg's scale of 0 to 100.
constexpr int kJpegQuality = 88;

// Works in two steps: the first call reads only the header, which gives the size to check and the
// format to choose, and the second decodes into a buffer sized from both.
std::optional<PixelImage> DecodePng(std::string_view bytes, std::string& error) {
    // libpng needs the structure zeroed apart from the version, because it takes a non-null opaque
    // pointer for a read already under way.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("damaged PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    // Checked on the header alone, so a small file that announces huge dimensions costs no pixel
    // memory.
    if (image.width == 0 || image.height == 0 || image.width > ImageCodec::kMaxDecodeSide ||
        image.height > ImageCodec::kMaxDecodeSide) {
        error = "PNG of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " is too large";
        png_image_free(&image);
        return std::nullopt;
    }
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Setting the format asks libpng to convert: palette, grey and 16-bit pictures all arrive as
    // 8-bit RGB, or RGBA if they had alpha. It must precede PNG_IMAGE_SIZE, which counts the
    // channels from it.
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    PixelImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.channels = alpha ? 4 : 3;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, the layout that Resize and the encoders index
    // by. On success this call also releases libpng's own state.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        error = std::string("damaged PNG: ") + image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

// Expects width * height * channels bytes without row padding. Four channels are written as RGBA,
// any other count is read as RGB.
std::optional<std::string> EncodePng(const PixelImage& source, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(source.width);
    image.height = static_cast<png_uint_32>(source.height);
    image.format = source.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This macro runs the encoder without an output buffer just to learn the size, so each picture
    // is compressed twice.
    if (!png_image_write_get_memory_size(image, size, 0, source.pixels.data(), 0, nullptr)) {
        error = std::string("PNG encoding failed: ") + image.message;
        return std::nullopt;
    }
    std::string out(size, '\0');
    // Here size goes in as the capacity of out and comes back as the number of bytes written,
    // which the resize below then applies.
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, source.pixels.data(), 0, nullptr)) {
        error = std::string("PNG encoding failed: ") + image.message;
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back here.
// Everything that lives across the jump is on the heap behind a pointer set before setjmp.
struct JpegErrorManager {
    // Must stay the first member: JpegErrorExit receives a pointer to base and casts it to the
    // whole structure.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats the message before jumping, as the code after setjmp destroys the libjpeg object that
// holds the message parameters.
void JpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Replaces the handler that prints warnings and traces to stderr. Warnings do not stop libjpeg, so
// damage it can recover from still yields a picture.
void JpegSilence(j_common_ptr, int) {}

struct JpegDecodeState {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    PixelImage image;
    std::string failure;
};

// Fills state->image, or returns false with state->failure set. The bytes are read in place and
// must stay alive until it returns.
bool RunJpegDecode(JpegDecodeState* state, std::string_view bytes) {
    state->info.err = jpeg_std_error(&state->error.base);
    // The overrides come after jpeg_std_error, which fills in every handler and would undo them.
    state->error.base.error_exit = JpegErrorExit;
    state->error.base.emit_message = JpegSilence;
    // Set before the decompressor is created, since creation can already fail through error_exit.
    // Destroying is fine even then, because the zeroed info has no memory manager to release.
    if (setjmp(state->error.jump)) {
        state->failure = std::string("damaged JPEG: ") + state->error.message;
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    jpeg_create_decompress(&state->info);
    jpeg_mem_src(&state->info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // With TRUE, a file that holds only tables and no image is an error and lands in the setjmp
    // branch, so the result needs no check.
    jpeg_read_header(&state->info, TRUE);
    if (state->info.image_width == 0 || state->info.image_height == 0 ||
        state->info.image_width > static_cast<JDIMENSION>(ImageCodec::kMaxDecodeSide) ||
        state->info.image_height > static_cast<JDIMENSION>(ImageCodec::kMaxDecodeSide)) {
        state->failure = "JPEG of " + std::to_string(state->info.image_width) + "x" +
                         std::to_string(state->info.image_height) + " is too large";
        jpeg_destroy_decompress(&state->info);
        return false;
    }
    // Goes between reading the header, which sets a default, and starting the decompressor, which
    // fixes the choice. Grey pictures are expanded too, so three channels hold for every JPEG.
    state->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&state->info);
    state->image.width = static_cast<int>(state->info.output_width);
    state->image.height = static_cast<int>(state->info.output_height);
    state->image.channels = 3;
    state->image.pixels.resize(static_cast<std::size_t>(state->image.width) * state->image.height * 3);
    while (state->info.output_scanline < state->info.output_height) {
        // libjpeg advances output_scanline with each row it delivers, so it serves as both loop
        // counter and row index.
        JSAMPROW row = state->image.pixels.data() + static_cast<std::size_t>(state->info.output_scanline) * state->image.width * 3;
        jpeg_read_scanlines(&state->info, &row, 1);
    }
    jpeg_finish_decompress(&state->info);
    jpeg_destroy_decompress(&state->info);
    return true;
}

struct JpegEncodeState {
    jpeg_compress_struct info{};
    JpegErrorManager error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::string failure;
    std::vector<std::uint8_t> rgbRow;
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller;
    // jpeg_destroy_compress does not release it.
    ~JpegEncodeState() { std::free(buffer); }
};

bool RunJpegEncode(JpegEncodeState* state, const PixelImage& source) {
    state->info.err = jpeg_std_error(&state->error.base);
    state->error.base.error_exit = JpegErrorExit;
    state->error.base.emit_message = JpegSilence;
    // One row of scratch space, reused for every scanline.
    state->rgbRow.resize(static_cast<std::size_t>(source.width) * 3);
    if (setjmp(state->error.jump)) {
        state->failure = std::string("JPEG encoding failed: ") + state->error.message;
        jpeg_destroy_compress(&state->info);
        return false;
    }
    jpeg_create_compress(&state->info);
    jpeg_mem_dest(&state->info, &state->buffer, &state->size);
    state->info.image_width = static_cast<JDIMENSION>(source.width);
    state->info.image_height = static_cast<JDIMENSION>(source.height);
    state->info.input_components = 3;
    state->info.in_color_space = JCS_RGB;
    // Derives its defaults from in_color_space, so that is set first. The quality follows, because
    // the defaults include one of their own.
    jpeg_set_defaults(&state->info);
    jpeg_set_quality(&state->info, kJpegQuality, TRUE);
    jpeg_start_compress(&state->info, TRUE);
    while (state->info.next_scanline < state->info.image_height) {
        const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(state->info.next_scanline) * source.width * source.channels;
        // JPEG has no alpha: drop it (the pictures are opaque photographs).
        for (int x = 0; x < source.width; ++x) {
            std::memcpy(&state->rgbRow[static_cast<std::size_t>(x) * 3], in + static_cast<std::size_t>(x) * source.channels, 3);
        }
        JSAMPROW row = state->rgbRow.data();
        jpeg_write_scanlines(&state->info, &row, 1);
    }
    // Flushes the last bytes and stores the final buffer and size in the state; neither is usable
    // before this.
    jpeg_finish_compress(&state->info);
    jpeg_destroy_compress(&state->info);
    return true;
}

// One source position and its share of an output pixel. The shares of one output position add up
// to 1, up to rounding, so flat areas keep their value.
struct Tap {
    int index;
    float weight;
};

// For each output position, the source positions and their weights: the exact area each source
// pixel covers when shrinking (so every pixel counts once), bilinear when enlarging.
std::vector<std::vector<Tap>> Taps(int sourceSize, int targetSize) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(targetSize));
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
        auto& list = taps[static_cast<std::size_t>(i)];
        // Shrinking 5 to 2 gives scale 2.5. Output 0 covers 0 to 2.5 and takes sources 0, 1 and 2
        // with weights 0.4, 0.4 and 0.2; output 1 takes the other half of source 2 with 0.2, then
        // 3 and 4 with 0.4 each.
        if (scale > 1.0) {
            const double left = i * scale;
            const double right = (i + 1) * scale;
            for (int s = static_cast<int>(std::floor(left)); s < static_cast<int>(std::ceil(right)); ++s) {
                double weight = std::min(right, s + 1.0) - std::max(left, static_cast<double>(s));
                // The clamp keeps the index valid if rounding pushes right just past the last
                // source pixel.
                if (weight > 0) list.push_back({std::clamp(s, 0, sourceSize - 1), static_cast<float>(weight / scale)});
            }
        } else {
            // Aligns pixel centres, not edges. Enlarging 2 to 4, output 1 lies at 1.5 * 0.5 - 0.5
            // = 0.25 and mixes sources 0 and 1 as 0.75 and 0.25. Output 0 would lie at -0.25 and
            // is clamped to 0, a plain copy. At equal sizes every output copies its source.
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, sourceSize - 1.0);
            const int low = static_cast<int>(std::floor(centre));
            const int high = std::min(low + 1, sourceSize - 1);
            const double fraction = centre - low;
            list.push_back({low, static_cast<float>(1.0 - fraction)});
            if (high != low && fraction > 0) list.push_back({high, static_cast<float>(fraction)});
        }
    }
    return taps;
}
}  // namespace

ImageCodec::Format ImageCodec::Detect(std::string_view bytes) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return Format::Png;
    // The casts matter where char is signed: 0xff would otherwise compare as -1 and never match.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        static_cast<unsigned char>(bytes[1]) == 0xd8 && static_cast<unsigned char>(bytes[2]) == 0xff) {
        return Format::Jpeg;
    }
    return Format::Unknown;
}

const char* ImageCodec::MimeType(Format format) {
    // Without a default case, compilers can warn when a new Format is not handled here.
    switch (format) {
        case Format::Png: return "image/png";
        case Format::Jpeg: return "image/jpeg";
        case Format::Unknown: break;
    }
    return "application/octet-stream";
}

// Trusts only the content, so a file name or declared type plays no part.
std::optional<PixelImage> ImageCodec::Decode(std::string_view bytes, std::string& error) {
    switch (Detect(bytes)) {
        case Format::Png: return DecodePng(bytes, error);
        case Format::Jpeg: {
            auto state = std::make_unique<JpegDecodeState>();
            if (!RunJpegDecode(state.get(), bytes)) {
                error = state->failure;
                return std::nullopt;
            }
            return std::move(state->image);
        }
        case Format::Unknown: break;
    }
    error = "not a PNG or JPEG picture";
    return std::nullopt;
}

std::optional<std::string> ImageCodec::Encode(const PixelImage& image, Format format, std::string& error) {
    if (format == Format::Png) return EncodePng(image, error);
    if (format == Format::Jpeg) {
        auto state = std::make_unique<JpegEncodeState>();
        if (!RunJpegEncode(state.get(), image)) {
            error = state->failure;
            return std::nullopt;
        }
        // Copies the bytes out before state is destroyed and frees its buffer.
        return std::string(reinterpret_cast<const char*>(state->buffer), state->size);
    }
    error = "unknown output format";
    return std::nullopt;
}

// Filters each axis on its own, which costs far fewer steps than weighting a whole block of source
// pixels per output pixel. Both target sides and both source sides must be at least 1.
PixelImage ImageCodec::Resize(const PixelImage& source, int width, int height) {
    const int channels = source.channels;
    auto columns = Taps(source.width, width);
    auto rows = Taps(source.height, height);

    // Horizontal pass into floats, then vertical pass into bytes.
    std::vector<float> middle(static_cast<std::size_t>(width) * source.height * channels);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(y) * source.width * channels;
        float* out = middle.data() + static_cast<std::size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            for (const Tap& tap : columns[static_cast<std::size_t>(x)]) {
                const std::uint8_t* pixel = in + static_cast<std::size_t>(tap.index) * channels;
                // Adds onto the zeros the vector was created with.
                for (int c = 0; c < channels; ++c) out[x * channels + c] += tap.weight * pixel[c];
            }
        }
    }
    PixelImage result;
    result.width = width;
    result.height = height;
    result.channels = channels;
    result.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    std::vector<float> accumulator(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        for (const Tap& tap : rows[static_cast<std::size_t>(y)]) {
            const float* in = middle.data() + static_cast<std::size_t>(tap.index) * width * channels;
            for (std::size_t i = 0; i < accumulator.size(); ++i) accumulator[i] += tap.weight * in[i];
        }
        std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * width * channels;
        for (std::size_t i = 0; i < accumulator.size(); ++i) {
            // The only rounding in the whole resize, as the first pass keeps fractions: 100 and
            // 103 weighted 0.75 and 0.25 give 100.75, stored as 101.
            out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(accumulator[i]), 0L, 255L));
        }
    }
    return result;
}

// Both sides given are returned as they are, even if that distorts the picture; neither given
// keeps the source size. The limit here applies to a derived side.
std::optional<std::pair<int, int>> ImageCodec::TargetSize(int sourceWidth, int sourceHeight,
                                                          std::optional<int> width, std::optional<int> height) {
    if (width && height) return std::make_pair(*width, *height);
    if (!width && !height) return std::make_pair(sourceWidth, sourceHeight);
    auto proportional = [](int given, int along, int across) {
        long long value = std::llround(static_cast<double>(given) * across / along);
        // A very flat picture keeps at least one pixel: 10000x10 at width 100 gives 0.1, which
        // rounds to 0 and is raised to 1.
        return std::max(1LL, value);
    };
    // For a 4000x3000 source, width 800 gives 800 * 3000 / 4000 = 600, and height 600 gives 800.
    long long other = width ? proportional(*width, sourceWidth, sourceHeight)
                            : proportional(*height, sourceHeight, sourceWidth);
    // Compared as long long, before the narrowing to int below.
    if (other > kMaxOutputSide) return std::nullopt;
    return width ? std::make_pair(*width, static_cast<int>(other)) : std::make_pair(static_cast<int>(other), *height);
}

}  // namespace museum
