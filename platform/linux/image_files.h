// image_files.h - pictures of 0x00RRGGBB or RGB rows written as PNG or JPEG to
// where the caller sends bytes (a file being written, standard output), and
// the format a file name asks for.
#ifndef TERRALUME_PLATFORM_LINUX_IMAGE_FILES_H
#define TERRALUME_PLATFORM_LINUX_IMAGE_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace image_files {

enum Format { FormatNone, FormatPng, FormatJpeg };

constexpr int JpegQuality = 90;

// Where a picture's bytes go: write takes them all or returns false, with
// errno saying why.
struct Sink {
    void* context;
    bool (*write)(void* context, const void* data, size_t size);
};

// The format a file name's extension names: .png, or .jpg and .jpeg.
Format FormatOfName(const std::string& path);

// Writes rows as a PNG: paletted when they hold at most 256 colours, else RGB.
// The rows are 0x00RRGGBB words, or three bytes a pixel: red, green, blue.
bool WritePng(const Sink& out, const uint32_t* const* rows, int width, int height, std::string* error);
bool WritePng(const Sink& out, const uint8_t* const* rows, int width, int height, std::string* error);

// Writes rows as a baseline JPEG of a quality, 4:2:0.
bool WriteJpeg(const Sink& out, const uint32_t* const* rows, int width, int height, int quality,
               std::string* error);
bool WriteJpeg(const Sink& out, const uint8_t* const* rows, int width, int height, int quality,
               std::string* error);

}  // namespace image_files

#endif
