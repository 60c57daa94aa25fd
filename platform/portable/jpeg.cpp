// jpeg.cpp - JPEG resources decoded by libjpeg-turbo, straight from the
// embedded bytes (no copy), into the 32-bit pixels GetJpegResourceBits hands
// out.
//
// libjpeg reports a fatal error by calling error_exit, which must not return:
// here it jumps back to the call, which fails. Warnings (a picture cut short,
// a corrupt segment) fail the call too: a damaged picture is not shown.
#include "platform/platform.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/portable/embedded.h"

namespace {

constexpr int MaxSide = 1 << 14;  // larger pictures are refused

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void FailCall(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1); }

void Quiet(j_common_ptr) {}

// Messages of level -1 are warnings: corrupt or missing data.
void FailOnWarning(j_common_ptr info, int level) {
    if (level < 0) FailCall(info);
}

void FillHeader(plat::BitmapInfoHeader* header, int width, int height) {
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = -height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biSizeImage = uint32_t(width) * uint32_t(height) * 4;
}

// Decodes; false on any error. Kept apart from the setjmp in a function of
// its own, so no local variable is changed between setjmp and longjmp.
bool Decode(const uint8_t* bytes, uint32_t size, plat::BitmapInfoHeader* header, void* bits) {
    jpeg_decompress_struct info;
    Errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = FailCall;
    errors.manager.output_message = Quiet;
    errors.manager.emit_message = FailOnWarning;
    jpeg_create_decompress(&info);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > MaxSide ||
        info.image_height > MaxSide) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int width = int(info.image_width), height = int(info.image_height);
    if (bits == nullptr) {
        FillHeader(header, width, height);
        jpeg_destroy_decompress(&info);
        return true;
    }
    if (header->biWidth != width || header->biHeight != -height ||
        header->biSizeImage < uint32_t(width) * uint32_t(height) * 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRX;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = static_cast<JSAMPROW>(bits) + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

namespace plat {

int GetJpegResourceBits(Instance, const char* name, const char* type, BitmapInfoHeader* header,
                        void* bits) {
    if (header == nullptr || header->biSize != sizeof(BitmapInfoHeader)) return 0;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!portable::FindEmbedded(name, type, &bytes, &size) || size == 0 ||
        !Decode(bytes, size, header, bits)) {
        if (bits == nullptr) FillHeader(header, 0, 0);
        return 0;
    }
    return -header->biHeight;
}

}  // namespace plat
