// tool_io.h - file and PNG output shared by the resource generators.
#ifndef TERRALUME_TOOLS_TOOL_IO_H
#define TERRALUME_TOOLS_TOOL_IO_H

#include <cstdint>
#include <string>
#include <vector>

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);

// Writes bytes to path; false (with a message on stderr) on failure.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// An 8-bit RGB (or RGBA when alpha) PNG of width by height pixels, rows top
// first, packed.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels,
              bool alpha);

// Appends v as little- or big-endian bytes.
void PutLe16(std::vector<uint8_t>* out, unsigned v);
void PutLe32(std::vector<uint8_t>* out, uint32_t v);
void PutBe16(std::vector<uint8_t>* out, unsigned v);

// The 14-byte file header of a .bmp file holding a packed DIB of dibSize
// bytes whose pixels start bitsOffset bytes into the DIB.
void PutBitmapFileHeader(std::vector<uint8_t>* out, uint32_t dibSize, uint32_t bitsOffset);

// The 40-byte BITMAPINFOHEADER.
void PutBitmapInfoHeader(std::vector<uint8_t>* out, int32_t width, int32_t height,
                         unsigned bitCount, uint32_t sizeImage, uint32_t colours);

#endif
