// surface_fixtures.h - small helpers of the surface tests: a memory surface
// with a bitmap in it, and 8-bit and 4-bit pictures made from a function.
// They reach the surface only through platform.h, so the pixel tests that
// use them can run on either backend.
#ifndef TERRALUME_TESTS_SURFACE_FIXTURES_H
#define TERRALUME_TESTS_SURFACE_FIXTURES_H

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace fixtures {

using namespace plat;

inline constexpr plat::ColorRef Invalid = 0xFFFFFFFFu;
inline constexpr plat::ColorRef Ground = Rgb(0x12, 0x34, 0x56);

// A memory surface with a width by height bitmap selected into it.
struct Canvas {
    Surface dc;
    Bitmap bitmap;
    Bitmap original;
    int width, height;
};

inline Canvas MakeCanvas(int width, int height, ColorRef ground = Ground) {
    Canvas c{};
    Surface screen = GetDC(nullptr);
    c.dc = CreateCompatibleDC(screen);
    c.bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    c.original = SelectObject(c.dc, c.bitmap);
    c.width = width;
    c.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixel(c.dc, x, y, ground);
    return c;
}

inline void FreeCanvas(const Canvas& c) {
    SelectObject(c.dc, c.original);
    DeleteDC(c.dc);
    DeleteObject(c.bitmap);
}

// The pixels of the canvas that differ from the ground, relative to (ox, oy).
inline std::set<std::pair<int, int>> Changed(const Canvas& c, int ox = 0, int oy = 0) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (GetPixel(c.dc, x, y) != Ground) out.insert({x - ox, y - oy});
    return out;
}

// An 8-bit picture with its colour table: 256 RGB quads, or 256 16-bit
// palette indices.
struct Picture {
    BitmapInfoHeader header;
    uint8_t table[1024];
    std::vector<uint8_t> bits;
};

// A picture whose pixel at column x, row y (0 = the top row) has value
// value(x, y); stored bottom-up unless topDown. The colour table maps value v
// to red v, green 0, blue 1.
template <typename F>
Picture MakePicture(int width, int height, bool topDown, F value, int bitCount = 8) {
    Picture p{};
    p.header.biSize = 40;
    p.header.biWidth = width;
    p.header.biHeight = topDown ? -height : height;
    p.header.biPlanes = 1;
    p.header.biBitCount = uint16_t(bitCount);
    for (int v = 0; v < 256; ++v) {
        p.table[4 * v + 0] = 1;  // blue
        p.table[4 * v + 1] = 0;
        p.table[4 * v + 2] = uint8_t(v);
    }
    const int stride = (width * bitCount + 31) / 32 * 4;
    p.bits.assign(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.bits.data() + size_t(topDown ? y : height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int v = value(x, y);
            if (bitCount == 8) row[x] = uint8_t(v);
            else row[x / 2] |= uint8_t((x & 1) ? (v & 15) : (v & 15) << 4);
        }
    }
    return p;
}

inline const BitmapInfoHeader* Header(const Picture& p) { return &p.header; }

// The red channel (the picture's value) of the canvas pixel.
inline int ValueAt(const Canvas& c, int x, int y) { return int(RedOf(GetPixel(c.dc, x, y))); }

}  // namespace fixtures

#endif
