/*
 * Turns PNG and JPEG bytes into an Image and back, with libpng's simplified API and libjpeg.
 * Decoding takes the type from the signature and hands the bytes to one decoder, which reads the
 * header, checks the size and then fills the pixels. Failures come back as an error text when
 * decoding and as an empty vector when encoding. libjpeg reports errors by a jump, so both JPEG
 * directions share one error manager and keep the calls that can be jumped out of in functions of
 * their own.
 */
#include "engine/image/ImageCodec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <fstream>
#include <jpeglib.h>

namespace eng {

namespace {

// Returns the reason for a refusal, or an empty string for an acceptable size. The order of the
// tests keeps the product in range: it is formed after both sides have passed their int limits, so
// it fits in long long. With the default limits 10000 x 5000 gives exactly 50,000,000 and passes;
// 20000 x 20000 passes on each side but fails with 400,000,000.
std::string CheckSize(long long width, long long height, const ImageLimits& limits) {
    if (width <= 0 || height <= 0) return "the image has no pixels";
    if (width > limits.maxWidth || height > limits.maxHeight || width * height > limits.maxPixels)
        return "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return {};
}

DecodedImage Failure(std::string error) { return {std::nullopt, std::move(error)}; }

DecodedImage DecodePng(std::span<const uint8_t> bytes, PixelFormat format, const ImageLimits& limits) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Reads the header alone, so the size can be refused before png_image_finish_read decodes
    // pixels. libpng releases its own state when this call fails.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return Failure(std::string("not a readable PNG: ") + png.message);
    if (auto problem = CheckSize(png.width, png.height, limits); !problem.empty()) {
        png_image_free(&png);
        return Failure(problem);
    }
    png.format = format == PixelFormat::Grey8 ? PNG_FORMAT_GRAY
                 : format == PixelFormat::Rgb24 ? PNG_FORMAT_RGB
                                                : PNG_FORMAT_RGBA;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height), format);
    // Transparent pixels are composed onto white, the colour of the paper a code is printed on.
    png_color white{255, 255, 255};
    // A background is needed just where the output has no alpha channel; Rgba32 keeps the alpha.
    // libpng counts the stride in components, which equals RowBytes at one byte per component.
    if (!png_image_finish_read(&png, format == PixelFormat::Rgba32 ? nullptr : &white, image.Pixels().data(),
                               static_cast<png_int_32>(image.RowBytes()), nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        return Failure("broken PNG: " + message);
    }
    return {std::move(image), {}};
}

// base must stay the first member: libjpeg holds a plain jpeg_error_mgr pointer, and JpegErrorExit
// casts it back to reach jump and message.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, and its default one ends the process. This one keeps
// the text and jumps to the setjmp of the function that owns info, which must still be running.
void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Drops warnings and trace output while decoding. Damage that libjpeg can work around therefore
// does not fail the decode.
void JpegQuiet(j_common_ptr, int) {}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool DecodeJpegInto(std::span<const uint8_t> bytes, PixelFormat format, const ImageLimits& limits, Image& out,
                    std::string& error) {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegErrorExit;
    errors.base.emit_message = JpegQuiet;
    // Set before jpeg_create_decompress, which can already raise an error. info starts zeroed, so
    // destroying it is valid even if nothing was created.
    if (setjmp(errors.jump)) {
        error = std::string("broken JPEG: ") + errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        error = "not a readable JPEG";
        jpeg_destroy_decompress(&info);
        return false;
    }
    error = CheckSize(info.image_width, info.image_height, limits);
    if (!error.empty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Belongs between jpeg_read_header, which sets a default here, and jpeg_start_decompress,
    // which uses the value. JPEG has no alpha, so an Rgba32 request is decoded as RGB and
    // converted in DecodeJpeg.
    info.out_color_space = format == PixelFormat::Grey8 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    out = Image(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                format == PixelFormat::Grey8 ? PixelFormat::Grey8 : PixelFormat::Rgb24);
    while (info.output_scanline < info.output_height) {
        // libjpeg writes straight into the row and advances output_scanline itself, which ends the
        // loop. After an error out may be partly filled; DecodeJpeg then discards it.
        JSAMPROW row = out.Row(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

DecodedImage DecodeJpeg(std::span<const uint8_t> bytes, PixelFormat format, const ImageLimits& limits) {
    Image image;
    std::string error;
    if (!DecodeJpegInto(bytes, format, limits, image, error)) return Failure(error);
    if (format == PixelFormat::Rgba32) image = image.Converted(PixelFormat::Rgba32);
    return {std::move(image), {}};
}

}  // namespace

ImageFileType ImageCodec::Sniff(std::span<const uint8_t> bytes) {
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0) return ImageFileType::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return ImageFileType::Jpeg;
    return ImageFileType::Unknown;
}

const char* ImageCodec::MimeType(ImageFileType type) {
    switch (type) {
    case ImageFileType::Png: return "image/png";
    case ImageFileType::Jpeg: return "image/jpeg";
    case ImageFileType::Unknown: break;
    }
    return "application/octet-stream";
}

DecodedImage ImageCodec::Decode(std::span<const uint8_t> bytes, PixelFormat format, const ImageLimits& limits) {
    if (static_cast<long long>(bytes.size()) > limits.maxFileBytes) return Failure("the file is too large");
    switch (Sniff(bytes)) {
    case ImageFileType::Png: return DecodePng(bytes, format, limits);
    case ImageFileType::Jpeg: return DecodeJpeg(bytes, format, limits);
    case ImageFileType::Unknown: break;
    }
    return Failure("not a PNG or JPEG file");
}

DecodedImage ImageCodec::DecodeFile(const std::filesystem::path& path, PixelFormat format, const ImageLimits& limits) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return Failure("cannot read the file: " + ec.message());
    if (static_cast<long long>(size) > limits.maxFileBytes) return Failure("the file is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure("cannot open the file");
    // A file that has shrunk since file_size makes the read fail. An empty file reads without
    // error and is refused by Decode as an unknown type.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return Failure("cannot read the file");
    return Decode(bytes, format, limits);
}

std::vector<uint8_t> ImageCodec::EncodePng(const Image& image) {
    if (image.Empty()) return {};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.Width());
    png.height = static_cast<png_uint_32>(image.Height());
    png.format = image.Format() == PixelFormat::Grey8 ? PNG_FORMAT_GRAY
                 : image.Format() == PixelFormat::Rgb24 ? PNG_FORMAT_RGB
                                                        : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    const auto stride = static_cast<png_int_32>(image.RowBytes());
    // With a null buffer the call just computes the size; the second call does the writing and
    // sets size to the bytes written.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Pixels().data(), stride, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.Pixels().data(), stride, nullptr)) return {};
    out.resize(size);
    return out;
}

namespace {

bool EncodeJpegInto(const Image& image, int quality, unsigned char*& buffer, unsigned long& size) {
    jpeg_compress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.Width());
    info.image_height = static_cast<JDIMENSION>(image.Height());
    info.input_components = image.Format() == PixelFormat::Grey8 ? 1 : 3;
    info.in_color_space = image.Format() == PixelFormat::Grey8 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; jpeg_set_quality comes later
    // because this call resets the quantization tables.
    jpeg_set_defaults(&info);
    // Values out of range are clamped: 0 becomes 1 and 150 becomes 100. TRUE keeps the tables
    // within baseline JPEG.
    jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(image.Row(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> ImageCodec::EncodeJpeg(const Image& image, int quality) {
    if (image.Empty()) return {};
    const Image source = image.Format() == PixelFormat::Rgba32 ? image.Converted(PixelFormat::Rgb24) : image;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJpegInto(source, quality, buffer, size);
    std::vector<uint8_t> out;
    if (ok) out.assign(buffer, buffer + size);
    // jpeg_mem_dest was given a null buffer, so libjpeg allocated one with malloc and the caller
    // has to free it, after a failure too. free accepts null.
    std::free(buffer);
    return out;
}

}  // namespace eng
