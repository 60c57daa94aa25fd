// image_files_test.cpp - the PNG and JPEG writers: a PNG compressed in
// pieces on several threads and joined into one stream decodes (by libpng)
// to the very rows handed in, paletted or RGB, from words or from three-byte
// rows; a JPEG of three-byte rows is the JPEG of the same pixels as words.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/image_files.h"

namespace {

// The bytes a writer sends, kept.
image_files::Sink Keep(std::vector<uint8_t>* bytes) {
    return {bytes, [](void* context, const void* data, size_t size) {
                auto* out = static_cast<std::vector<uint8_t>*>(context);
                out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
                return true;
            }};
}

bool DecodePng(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* rgb, int* width, int* height,
               bool* paletted) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    *paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGB;
    *width = int(image.width);
    *height = int(image.height);
    rgb->resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// A picture's colour at a pixel: the map's kinds of picture, in miniature.
uint32_t ColourAt(int kind, int x, int y) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
    h ^= h >> 13;
    switch (kind) {
    case 0: return 0x203040u + uint32_t((x / 7 + y / 5) % 60) * (y < 450 ? 0x010101u : 0x010002u);  // 120 colours, two sets
    case 1: return (y < 450 ? 0x100000u : 0x001000u) * uint32_t(1 + (x + y) % 14) + uint32_t(x % 12);  // 168 a half, 336 in all
    default: return h & 0xFFFFFFu;  // noise: stored blocks
    }
}

TEST(ImageFiles, PngInPiecesDecodesToTheRowsHandedIn) {
    struct Case {
        int width, height, kind;
        bool paletted;
    };
    // Pictures of many pieces, whose joins fall at every bit of a byte.
    const Case cases[] = {
        {700, 900, 0, true},   {700, 900, 1, false},  {1100, 500, 2, false}, {1500, 1400, 0, true},
        {2047, 1025, 0, true}, {1200, 1000, 2, false}, {1, 1, 0, true},      {3000, 1, 2, false},
    };
    for (const Case& c : cases) {
        for (const bool words : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kind " << c.kind
                                            << (words ? " words" : " bytes"));
            std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.height));
            std::vector<uint8_t> rgb(pixels.size() * 3);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const size_t k = size_t(y) * size_t(c.width) + size_t(x);
                    pixels[k] = ColourAt(c.kind, x, y) | (words ? 0xAB000000u : 0);  // the fourth byte ignored
                    rgb[3 * k] = uint8_t(pixels[k] >> 16);
                    rgb[3 * k + 1] = uint8_t(pixels[k] >> 8);
                    rgb[3 * k + 2] = uint8_t(pixels[k]);
                }
            std::vector<const uint32_t*> wordRows;
            std::vector<const uint8_t*> byteRows;
            for (int y = 0; y < c.height; ++y) {
                wordRows.push_back(pixels.data() + size_t(y) * size_t(c.width));
                byteRows.push_back(rgb.data() + 3 * size_t(y) * size_t(c.width));
            }
            std::vector<uint8_t> file;
            std::string error;
            ASSERT_TRUE(words ? image_files::WritePng(Keep(&file), wordRows.data(), c.width, c.height, &error)
                              : image_files::WritePng(Keep(&file), byteRows.data(), c.width, c.height, &error))
                << error;
            std::vector<uint8_t> decoded;
            int w = 0, h = 0;
            bool paletted = false;
            ASSERT_TRUE(DecodePng(file, &decoded, &w, &h, &paletted));
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_EQ(paletted, c.paletted);
            EXPECT_TRUE(decoded == rgb);
        }
    }
}

TEST(ImageFiles, JpegOfThreeByteRowsIsTheJpegOfTheWords) {
    const int width = 640, height = 600;  // several bands of rows encoded side by side
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t k = 0; k < pixels.size(); ++k) {
        pixels[k] = ColourAt(k % 3 == 0 ? 2 : 0, int(k % width), int(k / width));
        rgb[3 * k] = uint8_t(pixels[k] >> 16);
        rgb[3 * k + 1] = uint8_t(pixels[k] >> 8);
        rgb[3 * k + 2] = uint8_t(pixels[k]);
    }
    std::vector<const uint32_t*> wordRows;
    std::vector<const uint8_t*> byteRows;
    for (int y = 0; y < height; ++y) {
        wordRows.push_back(pixels.data() + size_t(y) * width);
        byteRows.push_back(rgb.data() + 3 * size_t(y) * width);
    }
    std::vector<uint8_t> fromWords, fromBytes;
    std::string error;
    ASSERT_TRUE(image_files::WriteJpeg(Keep(&fromWords), wordRows.data(), width, height, 90, &error)) << error;
    ASSERT_TRUE(image_files::WriteJpeg(Keep(&fromBytes), byteRows.data(), width, height, 90, &error)) << error;
    EXPECT_GT(fromWords.size(), 1000u);
    EXPECT_TRUE(fromWords == fromBytes);
}

}  // namespace
