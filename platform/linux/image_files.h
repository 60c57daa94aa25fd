// image_files.h - pictures of 0x00RRGGBB rows written as PNG or JPEG to a
// stream the caller opened (a temporary file, standard output), and the
// format a file name asks for.
#ifndef TERRALUME_PLATFORM_LINUX_IMAGE_FILES_H
#define TERRALUME_PLATFORM_LINUX_IMAGE_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace image_files {

enum Format { FormatNone, FormatPng, FormatJpeg };

constexpr int JpegQuality = 90;

// The format a file name's extension names: .png, or .jpg and .jpeg.
Format FormatOfName(const std::string& path);

// Writes rows as a PNG: paletted when they hold at most 256 colours, else RGB.
bool WritePng(FILE* file, const uint32_t* const* rows, int width, int height, std::string* error);

// Writes rows as a baseline JPEG of a quality, 4:2:0.
bool WriteJpeg(FILE* file, const uint32_t* const* rows, int width, int height, int quality,
               std::string* error);

}  // namespace image_files

#endif
