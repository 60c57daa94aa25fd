// tool_io.cpp - file and PNG output shared by the resource generators.
#include "tool_io.h"

#include <png.h>

#include <cstdio>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

void PutLe16(std::vector<uint8_t>* out, unsigned v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

void PutBe16(std::vector<uint8_t>* out, unsigned v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

void PutBitmapFileHeader(std::vector<uint8_t>* out, uint32_t dibSize, uint32_t bitsOffset) {
    out->push_back('B');
    out->push_back('M');
    PutLe32(out, 14 + dibSize);
    PutLe32(out, 0);
    PutLe32(out, 14 + bitsOffset);
}

void PutBitmapInfoHeader(std::vector<uint8_t>* out, int32_t width, int32_t height,
                         unsigned bitCount, uint32_t sizeImage, uint32_t colours) {
    PutLe32(out, 40);
    PutLe32(out, uint32_t(width));
    PutLe32(out, uint32_t(height));
    PutLe16(out, 1);
    PutLe16(out, bitCount);
    PutLe32(out, 0);  // uncompressed
    PutLe32(out, sizeImage);
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, colours);
    PutLe32(out, colours);
}
