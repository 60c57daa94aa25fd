// tool_image.h - pictures in linear light for the resource generators:
// reading a JPEG, scaling with a Mitchell filter, and JPEG output.
#ifndef TERRALUME_TOOLS_TOOL_IMAGE_H
#define TERRALUME_TOOLS_TOOL_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

// An RGB picture in linear light, 0..1 per channel, rows top first.
struct Image {
    int width = 0, height = 0;
    std::vector<float> rgb;
};

// The sRGB transfer function and its inverse, 8-bit sRGB values.
float ToLinear(int v);
int ToSrgb(double c);  // clamped to 0..1 first, rounded to nearest

// Reads a JPEG file into linear light; false (with a message) when it
// cannot be read.
bool ReadJpeg(const std::string& path, Image* image);

// The picture scaled to width by height with a Mitchell-Netravali filter
// (B = C = 1/3), widened by the scale when shrinking. When wrap, the left and
// right edges join (longitude); rows are clamped at the top and bottom.
Image Scale(const Image& source, int width, int height, bool wrap = true);

// The picture as packed 8-bit sRGB, three bytes a pixel.
std::vector<uint8_t> ToSrgbBytes(const Image& image);

// A baseline JPEG of packed 8-bit sRGB (three bytes a pixel, rows top
// first; with components 1, one grey byte a pixel): the given quality,
// 4:2:0 chroma, optimised Huffman tables, the integer DCT, a JFIF marker and
// nothing else; with restartRows a restart marker after every row of blocks.
// The same input gives the same bytes.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& srgb, int width, int height,
                                int quality, bool restartRows = false, int components = 3);

// The JPEG's own DCT coefficients written again without loss: optimised
// Huffman tables, a JFIF marker, a restart marker after every row of blocks
// (so that a decoder can take the picture in bands on several threads),
// every other marker (Exif, comments) left out. False (with a message) for
// data libjpeg cannot read.
bool RepackJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* out);

// The chroma subsampling of a three-component JPEG, as "4:2:0", "4:4:4" or
// the luma's sampling factors; "grey" for one component; empty when it
// cannot be read.
std::string JpegSampling(const std::vector<uint8_t>& jpeg);

// Decodes JPEG bytes to packed 8-bit sRGB; false when they cannot be read.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height,
                std::vector<uint8_t>* srgb);

#endif
