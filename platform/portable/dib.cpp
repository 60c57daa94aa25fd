// dib.cpp - the device-independent bitmaps' calls of the portable backend:
// StretchDIBits and SetDIBitsToDevice onto a surface, and LoadBitmapA, which
// draws an embedded picture into a bitmap.
//
// The rules reproduced, each as GDI draws on a 32-bit surface (and checked
// against it by the shared pixel tests):
//   StretchDIBits  nearest pixel, rows and columns dropped or repeated with
//                  GDI's mapping (see SourceIndex); 1-, 4- and 8-bit pictures
//                  and 32-bit ones (blue, green, red and an unused byte),
//                  bottom-up or top-down, the source rectangle's rows counted
//                  from the picture's bottom either way; the 1- to 8-bit ones
//                  through the colour table (DIB_RGB_COLORS) or the selected
//                  logical palette (DIB_PAL_COLORS); the result is the
//                  picture's height. Mirrored (negative) extents draw nothing.
//   SetDIBitsToDevice  one for one, a band of scan lines at a time.
// The pixel loops run row by row over precomputed column maps and 32-bit
// colour lookups, with no calls per pixel.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/portable/embedded.h"
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

using namespace plat;
using portable::ClipToTarget;
using portable::LiveSurface;
using portable::PixelTarget;
using portable::Span;
using portable::TargetOf;

namespace {

constexpr int BLACKONWHITE = 1;
constexpr int HALFTONE = 4;
constexpr uint32_t BI_RGB = 0;
constexpr int MaxDibSide = 1 << 16;  // larger pictures are refused

int FailWiderThan = 0;  // FailStretchWiderThan
int FailResult = -1;

// The source column (or row) shown at destination index i of d, for a source
// extent of s, as GDI's nearest-pixel stretch maps it: shrinking columns take
// the pixel at (i + 1) * s / d - 1 rounded half up, shrinking rows the one at
// i * s / d rounded half up; growing takes the pixel under the centre of the
// destination pixel, (i + 1/2) * s / d, the lower one on a tie.
int64_t SourceIndex(int64_t i, int64_t d, int64_t s, bool columns) {
    if (d == s) return i;
    if (d < s) {
        if (columns) return ((2 * i + 2) * s - d) / (2 * d);
        return (2 * i * s + d) / (2 * d);
    }
    return ((2 * i + 1) * s - 1) / (2 * d);
}

struct DibSource {
    const uint8_t* bits;
    int width;
    int height;
    bool topDown;
    int bitCount;
    size_t stride;      // bytes per stored row
    uint32_t lut[256];  // pixel value to 0x00RRGGBB
};

// Reads a picture's header and colour table; false for a picture that cannot
// be drawn (only uncompressed 1-, 4-, 8- and 32-bit pictures can). A 32-bit
// picture has no colour table: its pixels are their own colours. The surface
// is read only for DIB_PAL_COLORS, its selected palette.
bool ReadDib(const SurfaceTag* surface, const BitmapInfoHeader* header, const void* bits,
             unsigned usage, DibSource* out) {
    if (!header || !bits) return false;
    if (header->biSize < sizeof(BitmapInfoHeader) || header->biSize > 0xFFFF) return false;
    if (header->biPlanes != 1 || header->biCompression != BI_RGB) return false;
    const int bitCount = header->biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 32) return false;
    if (header->biWidth <= 0 || header->biWidth > MaxDibSide) return false;
    if (header->biHeight == 0 || header->biHeight > MaxDibSide || header->biHeight < -MaxDibSide)
        return false;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    out->bits = static_cast<const uint8_t*>(bits);
    out->width = header->biWidth;
    out->topDown = header->biHeight < 0;
    out->height = out->topDown ? -header->biHeight : header->biHeight;
    out->bitCount = bitCount;
    out->stride = (size_t(out->width) * size_t(bitCount) + 31) / 32 * 4;
    if (bitCount == 32) return true;
    const unsigned possible = 1u << bitCount;
    unsigned colours = header->biClrUsed == 0 ? possible : header->biClrUsed;
    colours = std::min(colours, possible);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(header) + header->biSize;
    std::fill_n(out->lut, 256, 0u);  // values past the table show black
    if (usage == DIB_RGB_COLORS) {
        for (unsigned i = 0; i < colours; ++i) {
            const uint8_t* quad = table + 4 * i;  // blue, green, red, reserved
            out->lut[i] = (uint32_t(quad[2]) << 16) | (uint32_t(quad[1]) << 8) | quad[0];
        }
    } else {
        const PaletteTag* palette = surface->palette;
        for (unsigned i = 0; i < colours; ++i) {
            uint16_t index;
            std::memcpy(&index, table + 2 * i, 2);
            out->lut[i] = index < palette->count ? palette->pixels[index] : 0;
        }
    }
    return true;
}

// The pixel values of the stored row at rowStart, one byte each; 1- and
// 4-bit rows are unpacked into scratch.
std::vector<uint8_t> RowScratch;

const uint8_t* IndexRow(const DibSource& source, const uint8_t* rowStart) {
    if (source.bitCount == 8) return rowStart;
    RowScratch.resize(size_t(source.width));
    uint8_t* out = RowScratch.data();
    if (source.bitCount == 4) {
        for (int x = 0; x < source.width; ++x)
            out[x] = (x & 1) ? (rowStart[x >> 1] & 0x0F) : (rowStart[x >> 1] >> 4);
    } else {
        for (int x = 0; x < source.width; ++x)
            out[x] = (rowStart[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return out;
}

const uint8_t* StoredRow(const DibSource& source, int64_t top) {
    const int64_t stored = source.topDown ? top : source.height - 1 - top;
    return source.bits + size_t(stored) * source.stride;
}

std::vector<int32_t> ColumnMap;

}  // namespace

namespace portable {

void FailStretchWiderThan(int sourceWidth, int result) {
    FailWiderThan = std::max(sourceWidth, 0);
    FailResult = result;
}


}  // namespace portable

namespace plat {

int SetStretchBltMode(Surface surface, int mode) {
    // Every mode draws nearest-pixel, as COLORONCOLOR does.
    SurfaceTag* s = LiveSurface(surface);
    if (!s || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = s->stretchMode;
    s->stretchMode = mode;
    return previous;
}

int StretchDIBits(Surface surface, int x, int y, int width, int height, int sourceX, int sourceY,
                  int sourceWidth, int sourceHeight, const void* bits,
                  const BitmapInfoHeader* header, unsigned usage, uint32_t rop) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s || rop != SRCCOPY || sourceWidth <= 0 || sourceHeight <= 0) return 0;
    if (FailWiderThan > 0 && sourceWidth > FailWiderThan) return FailResult;
    static DibSource source;
    if (!ReadDib(s, header, bits, usage, &source)) return 0;
    const int lines = source.height;  // GDI reports the picture's height
    const PixelTarget target = TargetOf(surface);
    Span span;
    if (width <= 0 || height <= 0 ||
        !ClipToTarget(target, x, y, int64_t(x) + width, int64_t(y) + height, &span))
        return lines;

    // Columns: the source column of every visible destination column; the
    // visible ones whose source lies outside the picture are dropped (the
    // map grows with i, so they are at the ends).
    ColumnMap.resize(size_t(span.x1 - span.x0));
    int first = span.x1, last = span.x0;
    for (int i = span.x0; i < span.x1; ++i) {
        const int64_t column = sourceX + SourceIndex(i - int64_t(x), width, sourceWidth, true);
        ColumnMap[size_t(i - span.x0)] = int32_t(column);
        if (column >= 0 && column < source.width) {
            first = std::min(first, i);
            last = std::max(last, i + 1);
        }
    }
    if (first >= last) return lines;
    const int32_t* __restrict columns = ColumnMap.data() + (first - span.x0);
    const int count = last - first;

    // Rows: sourceY counts from the picture's bottom, also in a top-down
    // picture, as GDI counts it.
    const int64_t sourceTop = int64_t(source.height) - sourceY - sourceHeight;
    const uint32_t* __restrict lut = source.lut;
    int64_t previousTop = -1;
    uint32_t* previousRow = nullptr;
    int drawnTop = span.y1, drawnBottom = span.y0;
    for (int row = span.y0; row < span.y1; ++row) {
        const int64_t top = sourceTop + SourceIndex(row - int64_t(y), height, sourceHeight, false);
        if (top < 0 || top >= source.height) continue;
        uint32_t* __restrict out = target.pixels + size_t(row) * size_t(target.stride) + first;
        if (top == previousTop && previousRow) {
            std::memcpy(out, previousRow, size_t(count) * sizeof(uint32_t));
        } else if (source.bitCount == 32) {
            const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(StoredRow(source, top));
            for (int k = 0; k < count; ++k) out[k] = in[columns[k]] & 0x00FFFFFFu;
        } else {
            const uint8_t* __restrict in = IndexRow(source, StoredRow(source, top));
            for (int k = 0; k < count; ++k) out[k] = lut[in[columns[k]]];
        }
        previousTop = top;
        previousRow = out;
        drawnTop = std::min(drawnTop, row);
        drawnBottom = row + 1;
    }
    portable::AddDamage(surface, first, drawnTop, last, drawnBottom);
    return lines;
}

int SetDIBitsToDevice(Surface surface, int x, int y, uint32_t width, uint32_t height, int sourceX,
                      int sourceY, unsigned startScan, unsigned scanLines, const void* bits,
                      const BitmapInfoHeader* header, unsigned usage) {
    SurfaceTag* s = LiveSurface(surface);
    if (!s) return 0;
    static DibSource source;
    if (!ReadDib(s, header, bits, usage, &source)) return 0;
    const int64_t w = std::min<int64_t>(width, MaxDibSide);
    const int64_t h = std::min<int64_t>(height, MaxDibSide);
    const int64_t lines =
        source.topDown ? scanLines
                       : std::max<int64_t>(0, std::min<int64_t>(scanLines,
                                                                int64_t(sourceY) + h - startScan));
    const PixelTarget target = TargetOf(surface);
    // Columns sourceX ... sourceX + w - 1 of the picture, clipped to it and
    // to the target.
    int64_t x0 = std::max<int64_t>(x, int64_t(x) - sourceX);
    int64_t x1 = std::min<int64_t>(int64_t(x) + w, int64_t(x) - sourceX + source.width);
    Span span;
    if (!ClipToTarget(target, x0, y, x1, int64_t(y) + h, &span)) return int(lines);
    const int64_t shiftX = int64_t(sourceX) - x;
    const int count = span.x1 - span.x0;
    const uint32_t* __restrict lut = source.lut;
    int drawnTop = span.y1, drawnBottom = span.y0;
    for (int row = span.y0; row < span.y1; ++row) {
        // The source rectangle's rows count from the picture's bottom, also
        // in a top-down picture, as GDI counts them. The band holds scan
        // lines startScan ... startScan + scanLines - 1, counted from the
        // first row stored: the bottom one, or the top one of a top-down
        // picture.
        const int64_t j = row - int64_t(y);
        const int64_t fromBottom = sourceY + h - 1 - j;
        const int64_t scan = source.topDown ? source.height - 1 - fromBottom : fromBottom;
        if (scan < int64_t(startScan) || scan >= int64_t(startScan) + scanLines ||
            scan >= source.height)
            continue;
        const uint8_t* rowStart = source.bits + size_t(scan - startScan) * source.stride;
        uint32_t* __restrict out = target.pixels + size_t(row) * size_t(target.stride) + span.x0;
        if (source.bitCount == 32) {
            // The fourth byte is not used: the surface keeps 0x00RRGGBB.
            const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(rowStart) + (span.x0 + shiftX);
            for (int k = 0; k < count; ++k) out[k] = in[k] & 0x00FFFFFFu;
        } else {
            const uint8_t* __restrict in = IndexRow(source, rowStart) + (span.x0 + shiftX);
            for (int k = 0; k < count; ++k) out[k] = lut[in[k]];
        }
        drawnTop = std::min(drawnTop, row);
        drawnBottom = row + 1;
    }
    portable::AddDamage(surface, span.x0, drawnTop, span.x1, drawnBottom);
    return int(lines);
}
Bitmap LoadBitmapA(Instance instance, const char* name) {
    // The embedded picture (a packed DIB: header, colour table, pixels) drawn
    // through its colour table into a 32-bit bitmap. A picture that is cut
    // short or of a kind that cannot be drawn gives none.
    (void)instance;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!portable::FindEmbedded(name, RT_BITMAP, &bytes, &size) || size < sizeof(BitmapInfoHeader))
        return nullptr;
    BitmapInfoHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.biSize < sizeof header || header.biSize > size) return nullptr;
    // Read the colour table from a copy of its bytes, so nothing past the
    // resource is read whatever biClrUsed says.
    const unsigned possible = header.biBitCount <= 8 ? 1u << header.biBitCount : 0;
    const unsigned colours = std::min(header.biClrUsed == 0 ? possible : header.biClrUsed, possible);
    const size_t pixelsAt = size_t(header.biSize) + 4 * size_t(header.biClrUsed == 0 ? possible
                                                                              : header.biClrUsed);
    if (possible == 0 || pixelsAt > size) return nullptr;
    std::vector<uint8_t> headerCopy(size_t(header.biSize) + 4 * 256, 0);
    std::memcpy(headerCopy.data(), bytes, size_t(header.biSize) + 4 * size_t(colours));
    DibSource source;
    const auto* copied = reinterpret_cast<const BitmapInfoHeader*>(headerCopy.data());
    if (!ReadDib(nullptr, copied, bytes + pixelsAt, DIB_RGB_COLORS, &source))
        return nullptr;
    if (source.stride * size_t(source.height) > size - pixelsAt) return nullptr;
    Bitmap bitmap = CreateCompatibleBitmap(nullptr, source.width, source.height);
    if (!bitmap) return nullptr;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = IndexRow(source, StoredRow(source, y));
        uint32_t* out = bitmap->pixels.data() + size_t(y) * size_t(source.width);
        for (int x = 0; x < source.width; ++x) out[x] = source.lut[in[x]];
    }
    return bitmap;
}
}  // namespace plat
