// pictures.cpp - JPEG (libjpeg-turbo) and PNG (libpng) pictures in memory,
// read as grey and alpha: the cloud map.
//
// Both libraries report a fatal error through a jump back to the call,
// which then fails; a JPEG's warnings (a picture cut short, a corrupt
// segment) fail it too, and so does a PNG's bad checksum: a damaged
// picture is not shown.
#include "platform/platform.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/portable/jpeg_errors.h"

namespace {

bool IsPng(const void* bytes, size_t size) {
    return size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(bytes), 0, 8) == 0;
}

bool IsJpeg(const void* bytes, size_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    return size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// ---------------------------------------------------------------------------
// JPEG.

// Grey straight from the decoder (a colour JPEG converted by it), then
// spread to grey and alpha pairs in place from the row's end. Kept apart
// from the setjmp in a function of its own, so no local variable changes
// between setjmp and longjmp.
bool JpegGreyAlpha(const uint8_t* bytes, size_t size, int width, int height, uint8_t* out, int pixelBytes) {
    jpeg_decompress_struct info;
    portable::JpegErrors errors;
    info.err = portable::UseJpegErrors(&errors);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);  // its own memory refused is an error too
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (int(info.image_width) != width || int(info.image_height) != height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_GRAYSCALE;
    info.dct_method = JDCT_IFAST;  // a cloud map needs no more; a third faster
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        uint8_t* row = out + size_t(info.output_scanline) * size_t(width) * size_t(pixelBytes);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        if (pixelBytes == 2) {
            for (int x = width - 1; x >= 0; --x) {
                row[2 * x] = row[x];
                row[2 * x + 1] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// ---------------------------------------------------------------------------
// PNG.

struct PngSource {
    const uint8_t* bytes;
    size_t size, at;
};

void PngRead(png_structp png, png_bytep out, size_t count) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > s->size - s->at) png_error(png, "cut short");
    std::memcpy(out, s->bytes + s->at, count);
    s->at += count;
}

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

// The header's size; with out, the pixels as grey and alpha. The rows
// pointer array lives in the caller's vector, made before the jump point.
bool PngRun(const uint8_t* bytes, size_t size, int* width, int* height, uint8_t* out,
            std::vector<png_bytep>* rows, int pixelBytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, size, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, PngRead);
    // Declared sizes are checked by the caller before any decode; libpng's
    // own limit stays above the largest allowed.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    if (out == nullptr) {
        *width = w;
        *height = h;
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (w != *width || h != *height) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int type = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type & PNG_COLOR_MASK_COLOR || type == PNG_COLOR_TYPE_PALETTE)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);  // the sRGB weights
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (pixelBytes == 2 && !alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    if (pixelBytes == 1 && alpha) png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * size_t(pixelBytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int y = 0; y < h; ++y) (*rows)[size_t(y)] = out + size_t(y) * size_t(w) * size_t(pixelBytes);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

namespace plat {

bool GetPictureSize(const void* bytes, size_t size, int* width, int* height) {
    *width = *height = 0;
    if (bytes == nullptr) return false;
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (IsPng(bytes, size)) return PngRun(b, size, width, height, nullptr, nullptr, 1);
    if (IsJpeg(bytes, size)) return portable::ReadJpegSize(b, size, width, height);
    return false;
}

bool GetPictureGreyAlpha(const void* bytes, size_t size, int width, int height, uint8_t* out, int pixelBytes) {
    if (bytes == nullptr || out == nullptr || width <= 0 || height <= 0 || (pixelBytes != 1 && pixelBytes != 2))
        return false;
    const auto* b = static_cast<const uint8_t*>(bytes);
    if (IsPng(bytes, size)) {
        std::vector<png_bytep> rows(size_t(height), nullptr);
        return PngRun(b, size, &width, &height, out, &rows, pixelBytes);
    }
    if (IsJpeg(bytes, size)) return JpegGreyAlpha(b, size, width, height, out, pixelBytes);
    return false;
}

}  // namespace plat
