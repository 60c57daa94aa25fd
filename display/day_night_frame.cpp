// day_night_frame.cpp - day and night on the map at every relayout.
//
// Image mode rewrites bit 7 of every pixel of the 8-bit Earth picture (set in
// the lit span of its row, clear elsewhere), clears the window and draws the
// picture into the map rectangle, unscaled when the rectangle is exactly the
// picture's size and stretched in StripCount vertical strips otherwise.
// Vector mode inverts the lit span of every row of the coastline map already
// on the window.
#include "display/day_night_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/frame_state.h"
#include "display/status_line.h"
#include "ephemeris/angles.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"

int MapWidth = 0;
int MapHeight = 0;
double FrameJulianDate = 0.0;
int StripCount = 1;

namespace {

// The table of the last frame, replaced at every call of DrawEarthFrame.
IlluminationEntry* FrameTable = nullptr;
int FrameTableRows = 0;

void ReleaseFrameTable() {
    std::free(FrameTable);
    FrameTable = nullptr;
    FrameTableRows = 0;
}

// Image mode: the Earth picture is loaded and the display has 256 colours.
bool ImageMode() {
    return EarthImage != nullptr && std::abs(DisplayColours) >= 255;
}

// x mod m for m > 0, in 0..m-1 whatever the sign of x.
int Wrap(int x, int m) {
    int r = x % m;
    return r < 0 ? r + m : r;
}

// Bit 7 over a run of pixels, eight at a time through 64-bit words.
constexpr uint64_t Bit7Clear = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t Bit7Set = 0x8080808080808080ull;

void ClearBit7(uint8_t* p, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w &= Bit7Clear;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] &= 0x7F;
}

void SetBit7(uint8_t* p, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w |= Bit7Set;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] |= 0x80;
}

// One picture row of width pixels: bit 7 set on count pixels from column
// start (0..width-1), going on at column 0 past the last column, and clear on
// all others. One pass over the row, in at most three runs.
void WriteDayBits(uint8_t* row, int width, int start, int count) {
    if (count <= 0) {
        ClearBit7(row, width);
    } else if (count >= width) {
        SetBit7(row, width);
    } else if (start + count <= width) {
        ClearBit7(row, start);
        SetBit7(row + start, count);
        ClearBit7(row + start + count, width - start - count);
    } else {
        int end = start + count - width;  // first column after the wrapped part
        SetBit7(row, end);
        ClearBit7(row + end, start - end);
        SetBit7(row + start, width - start);
    }
}

void InvertRect(plat::Surface surface, int x, int y, int width) {
    if (width > 0) plat::BitBlt(surface, x, y, width, 1, nullptr, 0, 0, plat::DSTINVERT);
}

// Image mode: the day bits of the picture, then the picture into the map.
void DrawIlluminationImage(const IlluminationEntry* table, plat::Surface surface,
                           const plat::Rect* map, int c, int mapWidth, int mapHeight) {
    int wi = EarthImageWidth;
    int hi = EarthImageHeight;
    plat::BitmapInfoHeader* header = MarkDayPixels(table, c);
    if (header == nullptr) return;
    const uint8_t* pixels = EarthPicturePixels(header);

    plat::Rect client{};
    plat::GetClientRect(plat::SaverWindow, &client);
    plat::FillRect(surface, &client, plat::GetStockObject(plat::BLACK_BRUSH));

    plat::Palette previousPalette = nullptr;
    bool paletteSelected = false;
    if (EarthPalette != nullptr) {
        previousPalette = plat::SelectPalette(surface, EarthPalette, 0);
        plat::RealizePalette(surface);
        paletteSelected = true;
    }

    unsigned usage = plat::DIB_RGB_COLORS;
    const plat::BitmapInfoHeader* drawHeader = MakePaletteIndexHeader(header, &usage);

    if (mapWidth - 1 == wi && mapHeight - 1 == hi) {
        plat::SetDIBitsToDevice(surface, map->left, map->top, uint32_t(wi), uint32_t(hi), 0, 0, 0,
                                uint32_t(hi), pixels, drawHeader, usage);
    } else {
        // Strips take no remainder: the drawn width is m * dw, the source m * sw.
        for (;;) {
            plat::SetStretchBltMode(surface, plat::COLORONCOLOR);
            int m = StripCount;
            int dw = mapWidth / m;
            int sw = wi / m;
            bool failed = false;
            for (int k = 0; k < m; ++k) {
                int result = plat::StretchDIBits(surface, map->left + k * dw, map->top, dw, mapHeight,
                                                 k * sw, 0, sw, hi, pixels, drawHeader, usage,
                                                 plat::SRCCOPY);
                // GDI reports a failure as -1 (GDI_ERROR); some drivers
                // report it as 0 lines drawn.
                if (result == -1 || result == 0) {
                    failed = true;
                    break;
                }
            }
            if (!failed || dw / 2 < 1 || sw / 2 < 1) break;
            StripCount = 2 * m;
        }
    }

    FreePaletteIndexHeader();
    if (paletteSelected) plat::SelectPalette(surface, previousPalette, 0);
}

// Vector mode: the lit span of each of the base map's rows inverted.
void DrawIlluminationVector(const IlluminationEntry* table, plat::Surface surface,
                            const plat::Rect* map, int c, int mapWidth, int mapHeight) {
    if (mapWidth <= 0) return;
    for (int i = 0; i < mapHeight - 1; ++i) {
        int n = table[i];
        if (n >= 0) InvertRowSpan(surface, map, i, Wrap(c - n / 2 + mapWidth, mapWidth), n);
    }
}

}  // namespace

// MarkDayPixels - bit 7 of every pixel of the Earth picture for a table.
//
// Given:
//    table           the illumination table of the picture's width and
//                    height
//    subSolarColumn  the picture column the lit spans are centred on
//
// Returned (function value):
//                    the picture's header, its colour table and pixels after
//                    it; null, with nothing written, when no picture is
//                    loaded
//
// Notes:
//    1. In table row i, stored row height - 1 - i: with entry n >= 0 the
//       n + 1 pixels from n / 2 columns left of the sub-solar column are
//       day (bit 7 set), wrapping past the last column; all others night.
plat::BitmapInfoHeader* MarkDayPixels(const IlluminationEntry* table, int subSolarColumn) {
    const int wi = EarthImageWidth;
    const int hi = EarthImageHeight;
    auto* header = EarthImage != nullptr
                       ? static_cast<plat::BitmapInfoHeader*>(plat::LockResource(EarthImage))
                       : nullptr;
    if (header == nullptr || wi <= 0 || hi <= 0) return nullptr;
    uint8_t* pixels = EarthPicturePixels(header);
    const int rowBytes = (wi + 3) & ~3;

    // Rows are stored bottom row first: table row i is stored row hi - 1 - i.
    for (int i = 0; i < hi; ++i) {
        uint8_t* row = pixels + size_t(hi - 1 - i) * size_t(rowBytes);
        int n = table[i];
        if (n < 0) {
            WriteDayBits(row, wi, 0, 0);
        } else {
            // n + 1 pixels from n / 2 left of c; a full-width row lights all.
            WriteDayBits(row, wi, Wrap(wi - n / 2 + subSolarColumn, wi), n + 1);
        }
    }
    return header;
}

// EarthPicturePixels - where a picture's pixels start.
//
// Given:
//    header  the picture's header, its colour table following it
//
// Returned (function value):
//            biSize + 4 x colours bytes after the header, the sum taken
//            modulo 65536
uint8_t* EarthPicturePixels(plat::BitmapInfoHeader* header) {
    const uint32_t offset = (header->biSize + 4 * ColourTableEntries(header)) & 0xFFFF;
    return reinterpret_cast<uint8_t*>(header) + offset;
}

// SubSolarColumn - the map column beneath the Sun.
//
// Given:
//    rightAscension  the Sun's, degrees
//    siderealTime    Greenwich sidereal time, hours
//    width           the map's width, pixels
//
// Returned (function value):
//                    MapColumn of the map longitude
//
// Returned:
//    mapLongitude    when given, the map longitude (MapLongitude), degrees
int SubSolarColumn(double rightAscension, double siderealTime, int width, double* mapLongitude) {
    const double x = MapLongitude(rightAscension, siderealTime);
    if (mapLongitude != nullptr) *mapLongitude = x;
    return MapColumn(width, x);
}

// InvertRowSpan - inverts count pixels of one map row.
//
// Given:
//    surface        the window's device context
//    map            the map's rectangle; its left and top are used
//    row            the map row, from the top
//    column, count  the span: count pixels from column (taken modulo
//                   MapWidth), wrapping to column 0 past the end
//
// Notes:
//    1. MapWidth counts both edges of the map rectangle, but the base map
//       covers only MapWidth - 1 columns: nothing is inverted right of its
//       last column, left + MapWidth - 2. A span that reaches column
//       MapWidth - 1, wrapping or not, inverts one pixel fewer than count,
//       so the black margin beside the map stays black.
void InvertRowSpan(plat::Surface surface, const plat::Rect* map, int row, int column, int count) {
    int w = MapWidth;
    if (w <= 0 || count <= 0) return;
    column = Wrap(column, w);
    int y = map->top + row;
    if (column + count > w) {
        InvertRect(surface, map->left + column, y, w - column - 1);
        InvertRect(surface, map->left, y, column + count - w);
    } else {
        InvertRect(surface, map->left + column, y, std::min(count, w - 1 - column));
    }
}

// DrawIllumination - day and night on the map.
//
// Given:
//    table               the illumination table, computed for the mode's
//                        width and rows (the picture's in image mode, the
//                        map's in vector mode)
//    surface             the window's device context
//    map                 the map's rectangle
//    subSolarColumn      the column the lit spans are centred on
//    mapWidth, mapHeight the map's size, both edges counted
//
// Notes:
//    1. Image mode: bit 7 of every picture pixel is set in the lit span of
//       its row and cleared elsewhere, the window is cleared, and the picture
//       is drawn into the map, unscaled when the map is its size plus one and
//       stretched in StripCount vertical strips otherwise; a strip that
//       fails (-1, or 0 lines drawn) doubles StripCount and the drawing
//       starts again.
//    2. Vector mode: the lit span of every row of the coastline map already
//       on the window is inverted.
void DrawIllumination(const IlluminationEntry* table, plat::Surface surface, const plat::Rect* map,
                      int subSolarColumn, int mapWidth, int mapHeight) {
    if (ImageMode()) {
        DrawIlluminationImage(table, surface, map, subSolarColumn, mapWidth, mapHeight);
    } else {
        DrawIlluminationVector(table, surface, map, subSolarColumn, mapWidth, mapHeight);
    }
}

// DrawEarthFrame - day and night for the current UTC time, and the status
// line.
//
// Given:
//    window   the saver window (not used)
//    map      the map's rectangle
//    surface  the window's device context
//
// Notes:
//    1. Sets MapWidth and MapHeight (both edges counted) and FrameJulianDate,
//       the Julian date of the UTC clock, which the Moon marker uses next.
//    2. When the geometry is empty or no table can be had, day and night are
//       not drawn this time; the clock, the Julian date and the status line
//       still are.
void DrawEarthFrame(plat::Window, const plat::Rect* map, plat::Surface surface) {
    MapWidth = map->right - map->left + 1;
    MapHeight = map->bottom - map->top + 1;

    bool image = ImageMode();
    int wt = image ? EarthImageWidth : MapWidth;
    int ht = image ? EarthImageHeight : MapHeight;

    // A new table for this frame.
    ReleaseFrameTable();
    if (wt > 0 && ht > 0) {
        FrameTable = static_cast<IlluminationEntry*>(std::malloc(size_t(ht) * sizeof(IlluminationEntry)));
        if (FrameTable != nullptr) FrameTableRows = ht;
    }

    std::tm local{};
    std::tm utc{};
    CaptureClock(&local, 1);
    CaptureClock(&utc, 0);
    FrameJulianDate = TmToJulian(&utc);

    double rightAscension = 0, declination = 0, radiusVector = 0, trueLongitude = 0;
    SunPosition(FrameJulianDate, &rightAscension, &declination, &radiusVector, &trueLongitude);
    double sidereal = GreenwichSiderealTime(FrameJulianDate);

    if (FrameTable != nullptr) {
        ComputeIllumination(FrameTable, wt, ht, declination);
        int c = SubSolarColumn(rightAscension, sidereal, wt, nullptr);
        DrawIllumination(FrameTable, surface, map, c, MapWidth, MapHeight);
    }

    DrawStatusLine(surface, &local, map);
}

// ResetDayNightFrameState - tests only: the state at process start, the
// frame table released.
void ResetDayNightFrameState() {
    ReleaseFrameTable();
    MapWidth = 0;
    MapHeight = 0;
    FrameJulianDate = 0.0;
    StripCount = 1;
}
