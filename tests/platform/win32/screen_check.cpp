// screen_check.cpp - a Windows test program that checks a screenshot of the
// saver, taken under Wine on Xvfb, against the sky at the time it was taken.
// It runs in the same Wine prefix and on the same X server as the saver, so
// the screen and the system colours are the ones the saver had.
//
//   screen_check image SHOT.ppm FROM UNIX moon|nomoon
//       Image mode, the map found in a screenshot taken at UNIX (UTC
//       seconds) of a frame drawn after FROM: the stretched Earth picture of
//       the layout's size lies inside the screen; every sampled map pixel
//       well inside the lit half of the globe (the great circle 90 degrees
//       from the sub-solar point) shows the day colour of the picture's
//       pixels there, well inside the dark half their night colour; the
//       sub-solar point is day and its antipode night; green text stands in
//       the band directly above the map, centred on it, and the rest of the
//       screen is black. "moon": the Moon icon stands with its column 16,
//       row 13 on the map pixel of the sub-lunar point at a time the frame
//       can have been drawn, the disc in the icon's colours and lit as the
//       illuminated fraction says, the map showing through around it;
//       "nomoon": the map shows there. The saver must have closed: this
//       program first shows a strip of the palette's colours itself, to
//       learn how the screen shows them.
//   screen_check realistic SHOT.ppm FROM UNIX
//       The realistic style, the Moon off: the map, exactly the layout's
//       size, lies inside the screen and shows what the realistic frame
//       shades for a time the frame can have been drawn (the day and night
//       pictures decoded and resampled here, as the saver does), within a
//       few levels; across the terminator the light falls smoothly through
//       the twilights, pixel by pixel between the two pictures and steadily
//       from bin to bin of the Sun's altitude; the night side shows the
//       night picture's city lights; green text above, black elsewhere.
//   screen_check vector SHOT.ppm UNIX COLOURS LEFT TOP RIGHT BOTTOM
//       Vector mode with DisplayColours COLOURS (16 or 1) and MapRect as
//       given: the base map holds only the background and line colours and
//       their complements (blue and yellow; on monochrome the system's
//       COLOR_WINDOWTEXT and COLOR_WINDOW); well inside the dark half the
//       background colour with lines in the line colour, well inside the lit
//       half the complement of both; green text above, black elsewhere.
//
// SHOT.ppm is a binary PPM (P6) of the whole screen, given as a Windows path.
// Prints what it finds; each failure is one line "FAIL: ...". Exit code 0
// when every check held.
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"
#include "mapdata/realistic_pictures.h"
#include "platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Failures = 0;

void Fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::printf("FAIL: ");
    std::vprintf(format, arguments);
    std::printf("\n");
    va_end(arguments);
    ++Failures;
}

constexpr double Radians = 0.017453292519943295;

// ---------------------------------------------------------------------------
// Colours: 0x00RRGGBB.

uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }
int Red(uint32_t c) { return int(c >> 16) & 0xFF; }
int Green(uint32_t c) { return int(c >> 8) & 0xFF; }
int Blue(uint32_t c) { return int(c) & 0xFF; }
uint32_t OfColorRef(COLORREF c) { return Rgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
uint32_t Complement(uint32_t c) { return ~c & 0xFFFFFF; }

constexpr uint32_t Black = 0;
constexpr uint32_t PureGreen = 0x00FF00;
constexpr int Tolerance = 2;  // per channel, for colours shown as themselves

bool Near(uint32_t a, uint32_t b) {
    return std::abs(Red(a) - Red(b)) <= Tolerance && std::abs(Green(a) - Green(b)) <= Tolerance &&
           std::abs(Blue(a) - Blue(b)) <= Tolerance;
}

// The status line: green on black, shaded at the glyphs' edges.
bool IsTextGreen(uint32_t c) { return c != Black && Red(c) == 0 && Blue(c) == 0; }

void ReportScreen() {
    HDC screen = GetDC(nullptr);
    std::printf("screen: %d bits per pixel%s\n", GetDeviceCaps(screen, BITSPIXEL),
                (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) ? ", a palette device" : "");
    ReleaseDC(nullptr, screen);
}

// ---------------------------------------------------------------------------
// The screenshot.

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return Rgb(p[0], p[1], p[2]);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

bool ReadPpm(const char* path, Shot* shot) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    int maxValue = 0;
    char magic[3] = {};
    const bool header = std::fscanf(file, "%2s %d %d %d", magic, &shot->width, &shot->height,
                                    &maxValue) == 4 &&
                        std::strcmp(magic, "P6") == 0 && maxValue == 255 && shot->width > 0 &&
                        shot->height > 0 && std::fgetc(file) != EOF;
    if (header) {
        shot->rgb.resize(size_t(shot->width) * size_t(shot->height) * 3);
        const bool whole = std::fread(shot->rgb.data(), 1, shot->rgb.size(), file) == shot->rgb.size();
        std::fclose(file);
        return whole;
    }
    std::fclose(file);
    return false;
}

// ---------------------------------------------------------------------------
// The sky.

struct Sky {
    double sunLatitude, sunLongitude;    // degrees, east positive
    double moonDeclination, moonMapLongitude;  // degrees; 0..360 from 180 W
    double moonPhase, moonIlluminated;
};

Sky SkyAt(double unixSeconds, bool report) {
    const double t = unixSeconds / 86400.0 + 2440587.5;
    Sky sky;
    double rightAscension, declination, radius, trueLongitude;
    SunPosition(t, &rightAscension, &declination, &radius, &trueLongitude);
    const double g = GreenwichSiderealTime(t);
    sky.sunLatitude = declination;
    sky.sunLongitude = std::remainder(rightAscension - 15.0 * g, 360.0);
    double longitude, latitude, distance;
    MoonPosition(t, &longitude, &latitude, &distance);
    EclipticToEquatorial(t, longitude, latitude, &rightAscension, &declination);
    double m = rightAscension - 15.0 * g + 180.0;
    sky.moonMapLongitude = m - 360.0 * std::floor(m * 0.002777777777777778);
    sky.moonDeclination = declination;
    double age, moonDistance, moonDiameter, sunDistance, sunDiameter;
    sky.moonPhase = MoonPhase(t, &sky.moonIlluminated, &age, &moonDistance, &moonDiameter,
                              &sunDistance, &sunDiameter);
    if (report)
        std::printf("sun over %.2f, %.2f; moon over %.2f, %.2f, phase %.3f, lit %.3f\n",
                sky.sunLatitude, sky.sunLongitude, sky.moonDeclination,
                sky.moonMapLongitude - 180.0, sky.moonPhase, sky.moonIlluminated);
    return sky;
}

// The cosine of the Sun's zenith distance at a place: above 0 in daylight.
double SunHeight(const Sky& sky, double latitude, double longitude) {
    return std::sin(latitude * Radians) * std::sin(sky.sunLatitude * Radians) +
           std::cos(latitude * Radians) * std::cos(sky.sunLatitude * Radians) *
               std::cos((longitude - sky.sunLongitude) * Radians);
}

// Well inside the lit or the dark half: more than about 6 degrees from the
// terminator, which covers the table's sampling, the pixels, and the time
// between the frame and the screenshot.
constexpr double SureMargin = 0.1;

// ---------------------------------------------------------------------------
// The map.

struct MapPlace {
    int left, top, width, height;  // the drawn picture, both edges counted
    // The place of a map pixel's centre in degrees.
    double Longitude(int column) const { return (column + 0.5) * 360.0 / width - 180.0; }
    double Latitude(int row) const { return 90.0 - (row + 0.5) * 180.0 / height; }
};

// The map's size for a full-screen client area, as the layout gives it.
void LayoutSize(int w, int h, int* mapWidth, int* mapHeight) {
    const int size = w > 2 * h ? w / 4 : w / 2;
    *mapWidth = size + 1;
    *mapHeight = size / 2 + 1;
}

// A 32 by 32 block at (x, y), widened by margin on every side, that checks
// skip; or none.
struct Block {
    bool on = false;
    int x = 0, y = 0, margin = 0;
    bool Holds(int px, int py) const {
        return on && px >= x - margin && px < x + 32 + margin && py >= y - margin &&
               py < y + 32 + margin;
    }
};

// The status line: green text in the band directly above the map, centred
// over it, and nothing else on the screen outside the map, the band and the
// block.
void CheckStatusLineAndBlack(const Shot& shot, const MapPlace& map, const Block& block) {
    int greens = 0, pure = 0, stray = 0;
    int textLeft = shot.width, textRight = -1, textTop = shot.height, textBottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.At(x, y);
            const bool inMap = x >= map.left && x < map.left + map.width && y >= map.top &&
                               y < map.top + map.height;
            if (inMap || block.Holds(x, y) || p == Black) continue;
            if (IsTextGreen(p) && y < map.top) {
                ++greens;
                pure += p == PureGreen;
                if (x < textLeft) textLeft = x;
                if (x > textRight) textRight = x;
                if (y < textTop) textTop = y;
                if (y > textBottom) textBottom = y;
                continue;
            }
            if (stray++ < 3) Fail("a pixel (%06x) at %d,%d outside the map and its text", p, x, y);
        }
    }
    if (stray) Fail("%d pixels drawn outside the map and its text", stray);
    std::printf("status line: %d green pixels (%d pure) in %d,%d-%d,%d\n", greens, pure, textLeft,
                textTop, textRight, textBottom);
    if (pure < 20) {
        Fail("no green text above the map (%d pixels of pure green)", pure);
        return;
    }
    // One line of text just above the map: its glyphs end within a few rows
    // of the band's bottom and start within 60 rows of it (a line of a 4K
    // screen's font).
    if (textTop < map.top - 60 || textBottom < map.top - 12)
        Fail("the text (rows %d-%d) is not in the band above the map's top row %d", textTop,
             textBottom, map.top);
    const int textCentre = (textLeft + textRight) / 2, mapCentre = map.left + map.width / 2;
    if (std::abs(textCentre - mapCentre) > 8)
        Fail("the text is centred at column %d, the map at %d", textCentre, mapCentre);
}

// ---------------------------------------------------------------------------
// Image mode.

// The Earth picture as linked in: its colour table and pixels.
const RGBQUAD* EarthTable = nullptr;
const uint8_t* EarthPixels = nullptr;
int EarthWidth = 0, EarthHeight = 0;

bool LoadEarth() {
    HRSRC info = FindResourceA(nullptr, "earth", reinterpret_cast<LPCSTR>(RT_BITMAP));
    HGLOBAL data = info ? LoadResource(nullptr, info) : nullptr;
    const auto* header = data ? static_cast<const BITMAPINFOHEADER*>(LockResource(data)) : nullptr;
    if (!header || header->biBitCount != 8) return false;
    EarthWidth = header->biWidth;
    EarthHeight = header->biHeight;
    EarthTable = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    const int colours = header->biClrUsed ? int(header->biClrUsed) : 256;
    EarthPixels = reinterpret_cast<const uint8_t*>(EarthTable + colours);
    return true;
}

uint32_t EarthColour(int entry) {
    return Rgb(EarthTable[entry].rgbRed, EarthTable[entry].rgbGreen, EarthTable[entry].rgbBlue);
}

// Handles this thread's messages for milliseconds.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// The colour each entry of the Earth palette shows in on this screen, found
// as the saver draws: the palette selected and realised in a window's device
// context and a strip of every entry stretched onto it through the palette
// (DIB_PAL_COLORS), then read back from the screen. On a palette device Wine
// shows the picture in colours of its own choosing, not the palette's.
constexpr int PaletteEntries = 246;
constexpr int StripeWidth = 4;
uint32_t Shown[PaletteEntries];
bool SamePalette = false;  // every entry shows in its own colour

bool FindShownColours() {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));
    LoadEarthImage();
    if (!EarthPalette) {
        Fail("no Earth palette");
        return false;
    }
    WNDCLASSA stripClass = {};
    stripClass.lpfnWndProc = DefWindowProcA;
    stripClass.hInstance = GetModuleHandleA(nullptr);
    stripClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    stripClass.lpszClassName = "TerralumePaletteStrip";
    RegisterClassA(&stripClass);
    const int width = StripeWidth * PaletteEntries, height = 16;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, stripClass.lpszClassName, "Terralume Palette Strip",
                                  WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                  stripClass.hInstance, nullptr);
    if (!window) {
        Fail("no window for the palette strip");
        return false;
    }
    // In front, so that its palette is the one the screen shows.
    SetForegroundWindow(window);
    for (const DWORD start = GetTickCount(); GetForegroundWindow() != window && GetTickCount() - start < 60000;)
        Pump(50);
    Pump(200);

    struct {
        BITMAPINFOHEADER header;
        WORD indices[PaletteEntries];
    } strip = {};
    strip.header.biSize = sizeof strip.header;
    strip.header.biWidth = PaletteEntries;
    strip.header.biHeight = 1;
    strip.header.biPlanes = 1;
    strip.header.biBitCount = 8;
    strip.header.biClrUsed = PaletteEntries;
    uint8_t bits[(PaletteEntries + 3) & ~3] = {};
    for (int k = 0; k < PaletteEntries; ++k) {
        strip.indices[k] = WORD(k);
        bits[k] = uint8_t(k);
    }
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, reinterpret_cast<HPALETTE>(EarthPalette), FALSE);
    RealizePalette(dc);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, PaletteEntries, 1, bits,
                  reinterpret_cast<const BITMAPINFO*>(&strip), DIB_PAL_COLORS, SRCCOPY);
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(window, dc);

    // Wine puts the window's drawing on the screen in its own time: the strip
    // is read back until it shows more than one colour, twice alike.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO readInfo = {};
    readInfo.bmiHeader.biSize = sizeof readInfo.bmiHeader;
    readInfo.bmiHeader.biWidth = width;
    readInfo.bmiHeader.biHeight = -height;
    readInfo.bmiHeader.biPlanes = 1;
    readInfo.bmiHeader.biBitCount = 32;
    void* read = nullptr;
    HBITMAP readBitmap = CreateDIBSection(screen, &readInfo, DIB_RGB_COLORS, &read, nullptr, 0);
    HGDIOBJ previousBitmap = SelectObject(memory, readBitmap);
    // Reads the strip back into Shown: true when it shows more than one colour.
    const auto readStrip = [&] {
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        GdiFlush();
        const uint32_t* row = static_cast<const uint32_t*>(read) + (height / 2) * width;
        bool several = false;
        for (int k = 0; k < PaletteEntries; ++k) {
            Shown[k] = row[StripeWidth * k + 1] & 0xFFFFFF;
            several = several || Shown[k] != Shown[0];
        }
        return several;
    };
    uint32_t last[PaletteEntries] = {};
    bool shown = false, steady = false;
    const DWORD start = GetTickCount();
    while (!steady && GetTickCount() - start < 60000) {
        Pump(100);
        std::memcpy(last, Shown, sizeof last);
        const bool was = shown;
        shown = readStrip();
        steady = was && shown && std::memcmp(last, Shown, sizeof last) == 0;
    }
    if (!steady) Fail("the palette's strip did not show steadily within 60 s");
    int worst = 0, exact = 0, used = 0;
    for (int k = 0; k < PaletteEntries; ++k) {
        if (k % 128 > 116) continue;  // no pixel of the picture has these entries
        ++used;
        const uint32_t e = EarthColour(k);
        const int d = std::max({std::abs(Red(e) - Red(Shown[k])), std::abs(Green(e) - Green(Shown[k])),
                                std::abs(Blue(e) - Blue(Shown[k]))});
        worst = std::max(worst, d);
        exact += d == 0;
    }
    SelectObject(memory, previousBitmap);
    DeleteObject(readBitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DestroyWindow(window);
    Pump(100);
    SamePalette = exact == used;
    std::printf("palette: %d of %d entries shown in their own colour, the others up to %d off "
                "in a channel\n", exact, used, worst);
    return true;
}

enum Shade { Foreign, DayShade, NightShade, EitherShade };

// What a screen pixel at map pixel (column, row) shows: the day or the night
// colour of a picture pixel stretched there (a few picture pixels either
// way, for the stretch's rounding), either (the two look alike on this
// screen), or neither.
Shade ShadeOf(const MapPlace& map, int column, int row, uint32_t pixel) {
    const int x0 = column * EarthWidth / map.width - 2, x1 = (column + 1) * EarthWidth / map.width + 1;
    const int y0 = row * EarthHeight / map.height - 2, y1 = (row + 1) * EarthHeight / map.height + 1;
    bool day = false, night = false;
    for (int y = y0; y <= y1; ++y) {
        if (y < 0 || y >= EarthHeight) continue;
        const uint8_t* stored = EarthPixels + size_t(EarthHeight - 1 - y) * size_t((EarthWidth + 3) & ~3);
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || x >= EarthWidth) continue;
            const int v = stored[x] & 0x7F;
            day = day || Near(pixel, Shown[128 + v]);
            night = night || Near(pixel, Shown[v]);
        }
    }
    return day && night ? EitherShade : day ? DayShade : night ? NightShade : Foreign;
}

// The picture's place: its bottom rows (the Antarctic, never black, and out
// of the Moon's reach) give the left and right edges and the bottom; the
// layout gives its size.
bool FindImageMap(const Shot& shot, MapPlace* map) {
    LayoutSize(shot.width, shot.height, &map->width, &map->height);
    int bottom = -1;
    for (int y = shot.height - 1; y >= 0 && bottom < 0; --y) {
        int lit = 0;
        for (int x = 0; x < shot.width; ++x) lit += shot.At(x, y) != Black;
        if (lit >= map->width / 2) bottom = y;
    }
    if (bottom < 0) {
        Fail("no map on the screen");
        return false;
    }
    int left = shot.width, right = -1;
    for (int y = bottom; y > bottom - 8 && y >= 0; --y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.At(x, y) == Black) continue;
            if (x < left) left = x;
            if (x > right) right = x;
        }
    }
    map->left = left;
    map->top = bottom - map->height + 1;
    std::printf("map: %dx%d at %d,%d (%d columns found)\n", map->width, map->height, map->left,
                map->top, right - left + 1);
    if (right - left + 1 != map->width) {
        Fail("the map's bottom rows are %d pixels wide, the layout's map %d", right - left + 1,
             map->width);
        return false;
    }
    if (map->left < 0 || map->top < 1 || map->left + map->width > shot.width ||
        map->top + map->height > shot.height) {
        Fail("the map is not inside the screen");
        return false;
    }
    return true;
}

// Day in the lit half, night in the dark one, over a grid of map pixels.
void CheckDayAndNight(const Shot& shot, const MapPlace& map, const Sky& sky, const Block& skip) {
    struct Tally { int samples = 0, right = 0, wrong = 0, either = 0, foreign = 0; };
    Tally lit, dark;
    for (int row = 1; row < map.height; row += 3) {
        for (int column = 1; column < map.width; column += 3) {
            const int x = map.left + column, y = map.top + row;
            if (skip.Holds(x, y)) continue;
            const double h = SunHeight(sky, map.Latitude(row), map.Longitude(column));
            if (std::fabs(h) < SureMargin) continue;
            Tally& tally = h > 0 ? lit : dark;
            const Shade shade = ShadeOf(map, column, row, shot.At(x, y));
            ++tally.samples;
            if (shade == Foreign) {
                if (tally.foreign++ < 3)
                    Fail("map pixel %d,%d (%06x) shows no colour of the picture there", column, row,
                         shot.At(x, y));
            } else if (shade == EitherShade) {
                ++tally.either;
            } else if ((shade == DayShade) == (h > 0)) {
                ++tally.right;
            } else {
                ++tally.wrong;
            }
        }
    }
    const struct { const char* name; const Tally& tally; } halves[] = {{"lit", lit}, {"dark", dark}};
    for (const auto& half : halves) {
        const Tally& t = half.tally;
        std::printf("%s half: %d samples, %d right, %d wrong, %d alike, %d foreign\n", half.name,
                    t.samples, t.right, t.wrong, t.either, t.foreign);
        // Each half is a large part of the map, many of its samples tell day
        // from night (on a palette device dark day and night colours may
        // look alike), and (almost) all of those are right.
        if (t.samples < 1000) Fail("the %s half has only %d samples", half.name, t.samples);
        if (t.right + t.wrong < t.samples / 20)
            Fail("only %d of the %s half's samples tell day from night", t.right + t.wrong, half.name);
        if (t.wrong * 100 > t.right + t.wrong) Fail("the %s half shows %d of %d samples in the wrong colours", half.name, t.wrong, t.right + t.wrong);
        if (t.foreign * 200 > t.samples) Fail("the %s half has %d foreign pixels", half.name, t.foreign);
    }
}

// The map pixel of a place: column trunc(W x longitude / 360), row
// trunc(H x (90 - latitude) / 180), both from the map's left edge at 180 W.
void MapPixelOf(const MapPlace& map, double latitude, double longitude, int* column, int* row) {
    double m = longitude + 180.0;
    m -= 360.0 * std::floor(m / 360.0);
    *column = int(map.width * m / 360.0);
    *row = int(map.height * (90.0 - latitude) / 180.0);
    if (*column >= map.width) *column = map.width - 1;
    if (*row >= map.height) *row = map.height - 1;
}

// Day at the sub-solar point and night at its antipode: the pixels nearest
// each (within 2 pixels, or as far as 12 where day and night look alike on
// this screen) that tell day from night. On a palette device a dark ocean
// may look the same by day and by night over a wide region.
void CheckSubSolarPoint(const Shot& shot, const MapPlace& map, const Sky& sky, const Block& skip) {
    const struct { const char* name; double latitude, longitude; Shade expected; } points[] = {
        {"the sub-solar point", sky.sunLatitude, sky.sunLongitude, DayShade},
        {"its antipode", -sky.sunLatitude, sky.sunLongitude + 180.0, NightShade},
    };
    for (const auto& point : points) {
        int column, row;
        MapPixelOf(map, point.latitude, point.longitude, &column, &row);
        int right = 0, wrong = 0, reach = 2;
        for (; reach <= 12 && right + wrong < 5; ++reach) {
            right = wrong = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int c = column + dx, r = row + dy;
                    if (c < 0 || r < 0 || c >= map.width || r >= map.height) continue;
                    if (skip.Holds(map.left + c, map.top + r)) continue;
                    const Shade shade = ShadeOf(map, c, r, shot.At(map.left + c, map.top + r));
                    right += shade == point.expected;
                    wrong += shade != point.expected && shade != EitherShade;
                }
            }
        }
        const uint32_t pixel = shot.At(map.left + column, map.top + row);
        std::printf("%s: map pixel %d,%d is %06x; within %d of it %d pixels right, %d wrong\n",
                    point.name, column, row, pixel, reach - 1, right, wrong);
        if (wrong > 0 || (right == 0 && SamePalette))
            Fail("%s is not %s", point.name, point.expected == DayShade ? "day" : "night");
        else if (right == 0)
            std::printf("%s: day and night look alike there on this screen\n", point.name);
    }
}

bool Transparent(int column, int row) {
    return (MoonIconMask[row * 4 + column / 8] >> (7 - column % 8)) & 1;
}

bool IsIconColour(uint32_t c) {
    return c == Black || c == Rgb(128, 128, 128) || c == Rgb(192, 192, 192) || c == Rgb(255, 255, 255);
}

// The icon the saver draws for a phase: made by its own routine from the
// picture linked in here, drawn over black, and read back as 0x00RRGGBB,
// top row first. Its colours are the four greys that every screen shows as
// themselves.
bool IconPixels(double phase, uint32_t pixels[32 * 32]) {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));
    HDC screen = GetDC(nullptr);
    BuildMoonPhaseIcon(reinterpret_cast<plat::Surface>(screen), "moonicon", 32, 16, 14, 14, phase);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 32;
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    bool made = MoonIcon && target && memory;
    if (made) {
        HGDIOBJ previous = SelectObject(memory, target);
        PatBlt(memory, 0, 0, 32, 32, BLACKNESS);
        made = plat::DrawIcon(reinterpret_cast<plat::Surface>(memory), 0, 0, MoonIcon) != 0;
        GdiFlush();
        for (int i = 0; i < 32 * 32; ++i) pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
        SelectObject(memory, previous);
    }
    if (memory) DeleteDC(memory);
    if (target) DeleteObject(target);
    ReleaseDC(nullptr, screen);
    ResetMoonMarkerState();
    if (!made) Fail("the Moon icon cannot be made here");
    return made;
}

// The Moon icon at corner (x, y): how many of the disc's pixels on the
// screen are in its colours, how many lit, and how many are exactly the
// icon's pixel there; how many pixels around the disc show the map.
struct IconFit { int disc = 0, iconColoured = 0, exact = 0, lit = 0, around = 0, mapThrough = 0; };

IconFit FitIcon(const Shot& shot, const MapPlace& map, const uint32_t icon[32 * 32], int x, int y) {
    IconFit fit;
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            const int sx = x + column, sy = y + row;
            if (!shot.Inside(sx, sy)) continue;
            const uint32_t p = shot.At(sx, sy);
            const int mc = sx - map.left, mr = sy - map.top;
            const bool inMap = mc >= 0 && mr >= 0 && mc < map.width && mr < map.height;
            if (!Transparent(column, row)) {
                ++fit.disc;
                fit.iconColoured += IsIconColour(p);
                fit.exact += p == icon[row * 32 + column];
                fit.lit += IsIconColour(p) && p != Black;
            } else if (inMap) {
                ++fit.around;
                fit.mapThrough += ShadeOf(map, mc, mr, p) != Foreign;
            }
        }
    }
    return fit;
}

// The icon's top-left corner: its column 16, row 13 on the map pixel of the
// sub-lunar point.
Block MoonCorner(const MapPlace& map, const Sky& sky) {
    Block block;
    block.on = true;
    block.x = map.left + int((map.width * 0.002777777777777778) * sky.moonMapLongitude) - 16;
    block.y = map.top + int(map.height - (map.height * 0.005555555555555556) * (sky.moonDeclination + 90.0)) - 13;
    return block;
}

// earliest and sky: the sky at the earliest time the frame can have been
// drawn and at the screenshot's time.
void CheckMoon(const Shot& shot, const MapPlace& map, const Sky& earliest, const Sky& sky,
               bool expected) {
    const Block corner = MoonCorner(map, sky);
    if (!expected) {
        int disc = 0, mapShown = 0, grey = 0;
        for (int row = 0; row < 32; ++row) {
            for (int column = 0; column < 32; ++column) {
                const int mc = corner.x + column - map.left, mr = corner.y + row - map.top;
                if (Transparent(column, row) || mc < 0 || mr < 0 || mc >= map.width || mr >= map.height)
                    continue;
                const uint32_t p = shot.At(map.left + mc, map.top + mr);
                ++disc;
                mapShown += ShadeOf(map, mc, mr, p) != Foreign;
                grey += IsIconColour(p) && p != Black;
            }
        }
        std::printf("no moon: at %d,%d the map shows in %d of %d disc pixels (%d in the icon's greys)\n",
                    corner.x, corner.y, mapShown, disc, grey);
        if (disc > 0 && mapShown * 100 < disc * 95) Fail("something covers the map at the Moon's place");
        return;
    }
    // The icon was made when the saver's first frame was drawn. Its greys
    // and its terminator pin it to the pixel: where the disc is dark over a
    // dark map (black night and black sea on an 8-bit screen) a corner a
    // pixel or two off can fit as well by colour alone.
    uint32_t icon[32 * 32];
    if (!IconPixels(earliest.moonPhase, icon)) return;
    // The best fit within two pixels of the corner for the screenshot's
    // time. It must lie between the corners for the frame's earliest and
    // latest times; of equal fits the one inside that range counts, then the
    // nearest to the corner.
    const Block first = MoonCorner(map, earliest);
    const auto inRange = [&](int x, int y) {
        return x >= std::min(first.x, corner.x) && x <= std::max(first.x, corner.x) &&
               y >= std::min(first.y, corner.y) && y <= std::max(first.y, corner.y);
    };
    int bestX = corner.x, bestY = corner.y, bestScore = -1, bestRank = 0, ties = 0;
    IconFit best;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = corner.x + dx, y = corner.y + dy;
            const IconFit fit = FitIcon(shot, map, icon, x, y);
            const int score = fit.exact + fit.mapThrough;
            const int rank = (inRange(x, y) ? 0 : 100) + std::abs(dx) + std::abs(dy);
            if (score > bestScore || (score == bestScore && rank < bestRank)) {
                ties = score > bestScore ? 1 : ties + 1;
                bestScore = score;
                bestRank = rank;
                best = fit;
                bestX = x;
                bestY = y;
            } else if (score == bestScore) {
                ++ties;
            }
        }
    }
    std::printf("moon: corner %d,%d (%d,%d at the earliest), best fit %d,%d (%d as good): %d of %d disc "
                "pixels in its colours, %d exactly the icon's, %d lit; the map around it in %d of %d\n",
                corner.x, corner.y, first.x, first.y, bestX, bestY, ties, best.iconColoured, best.disc,
                best.exact, best.lit, best.mapThrough, best.around);
    if (!inRange(bestX, bestY))
        Fail("the Moon icon is at %d,%d, not at %d,%d", bestX, bestY, corner.x, corner.y);
    if (best.iconColoured * 100 < best.disc * 97) Fail("the Moon's disc is not in the icon's colours");
    if (best.exact * 100 < best.disc * 97) Fail("the Moon's disc is not the icon's picture");
    if (best.mapThrough * 100 < best.around * 95) Fail("the map does not show around the Moon's disc");
    const double litFraction = best.disc ? double(best.lit) / best.disc : 0.0;
    if (std::fabs(litFraction - sky.moonIlluminated) > 0.15)
        Fail("%.2f of the disc is lit, the Moon's illuminated fraction is %.2f", litFraction,
             sky.moonIlluminated);
}

// The frame on the screenshot was drawn between fromSeconds and
// unixSeconds, the screenshot's time.
int CheckImage(const Shot& shot, double fromSeconds, double unixSeconds, bool moon) {
    if (!LoadEarth()) {
        Fail("the Earth picture is not linked in");
        return 1;
    }
    if (!FindShownColours()) return 1;
    const Sky sky = SkyAt(unixSeconds, true);
    const Sky earliest = SkyAt(fromSeconds, false);
    MapPlace map;
    if (!FindImageMap(shot, &map)) return 1;
    // The icon may stand a pixel or two off its computed corner.
    Block skip;
    if (moon) {
        skip = MoonCorner(map, sky);
        skip.margin = 3;
    }
    CheckDayAndNight(shot, map, sky, skip);
    CheckSubSolarPoint(shot, map, sky, skip);
    CheckMoon(shot, map, earliest, sky, moon);
    CheckStatusLineAndBlack(shot, map, skip);
    return Failures ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The realistic style.

double LinearOf(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A colour's light: the mean of its channels in linear light.
double LightOf(uint32_t c) { return (LinearOf(Red(c)) + LinearOf(Green(c)) + LinearOf(Blue(c))) / 3; }

int LargestDifference(uint32_t a, uint32_t b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// The Sun's altitude in degrees at the centre of map pixel (column, row),
// as the realistic frame places its pixels.
double AltitudeAt(const Sky& sky, const MapPlace& map, int column, int row) {
    const double latitude = 90.0 - (row + 0.5) * 180.0 / map.height;
    const double longitude = -180.0 + (column + 0.5) * 360.0 / map.width;
    return std::asin(std::clamp(SunHeight(sky, latitude, longitude), -1.0, 1.0)) / Radians;
}

int CheckRealistic(const Shot& shot, double fromSeconds, double unixSeconds) {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(GetModuleHandleA(nullptr));
    const Sky sky = SkyAt(unixSeconds, true);
    const double from = fromSeconds;
    const Sky earliest = SkyAt(from, false);

    // The map: exactly the layout's size, found as the classic picture is.
    MapPlace map;
    LayoutSize(shot.width, shot.height, &map.width, &map.height);
    --map.width;
    --map.height;
    int bottom = -1;
    for (int y = shot.height - 1; y >= 0 && bottom < 0; --y) {
        int lit = 0;
        for (int x = 0; x < shot.width; ++x) lit += shot.At(x, y) != Black;
        if (lit >= map.width / 2) bottom = y;
    }
    int left = shot.width, right = -1;
    for (int y = bottom; bottom >= 0 && y > bottom - 8 && y >= 0; --y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) != Black) left = std::min(left, x), right = std::max(right, x);
    map.left = left;
    map.top = bottom - map.height + 1;
    std::printf("map: %dx%d at %d,%d (%d columns found)\n", map.width, map.height, map.left, map.top,
                right - left + 1);
    if (bottom < 0 || right - left + 1 != map.width || map.top < 1 ||
        map.left + map.width > shot.width) {
        Fail("no realistic map of %dx%d inside the screen", map.width, map.height);
        return 1;
    }

    // What the frame shades at the earliest and the latest time it can have
    // been drawn.
    if (!PrepareRealisticPictures(map.width, map.height, 0.0)) {
        Fail("the realistic pictures cannot be made here");
        return 1;
    }
    const size_t pixels = size_t(map.width) * size_t(map.height);
    std::vector<uint32_t> expected[2] = {std::vector<uint32_t>(pixels), std::vector<uint32_t>(pixels)};
    const double times[2] = {from, unixSeconds};
    for (int k = 0; k < 2; ++k) {
        RealisticSky frameSky{};
        RealisticSkyAt(times[k] / 86400.0 + 2440587.5, &frameSky);
        ShadeRealisticMap(RealisticDay, RealisticWater, map.width, map.height, frameSky, 0.0, 0,
                          expected[k].data(), map.width);
    }
    int matched = 0, worst = 0;
    for (int row = 0; row < map.height; ++row) {
        for (int column = 0; column < map.width; ++column) {
            const size_t at = size_t(row) * size_t(map.width) + size_t(column);
            const uint32_t p = shot.At(map.left + column, map.top + row);
            const int d = std::min(LargestDifference(p, expected[0][at] & 0xFFFFFF),
                                   LargestDifference(p, expected[1][at] & 0xFFFFFF));
            // A pixel the terminator passed over while the frame could be
            // drawn may lie between the two.
            const bool between = (LightOf(p) - LightOf(expected[0][at])) * (LightOf(p) - LightOf(expected[1][at])) <= 0;
            matched += d <= 3 || between;
            worst = std::max(worst, between ? 0 : d);
        }
    }
    std::printf("realistic map: %d of %zu pixels as shaded here (the others up to %d levels off)\n", matched,
                pixels, worst);
    if (matched * 1000.0 < pixels * 998.0) Fail("the map is not the realistic frame's shading");

    // The gradient: the share of the day picture's light shown falls, from
    // one 3-degree bin of the Sun's altitude to the next, from the day side
    // through the terminator into the night; after astronomical twilight
    // the bright city lights show bright.
    constexpr int Bins = 6;  // 3 degrees each, from +6 down to -12
    double binDayShare[Bins] = {};
    int binCount[Bins] = {}, lights = 0, lightsShown = 0, night = 0;
    for (int row = 0; row < map.height; ++row) {
        for (int column = 0; column < map.width; ++column) {
            const double a = std::min(AltitudeAt(sky, map, column, row), AltitudeAt(earliest, map, column, row));
            const double b = std::max(AltitudeAt(sky, map, column, row), AltitudeAt(earliest, map, column, row));
            const size_t at = size_t(row) * size_t(map.width) + size_t(column);
            const uint32_t p = shot.At(map.left + column, map.top + row);
            const int lit = int(RealisticDay[at] >> 24);
            if (b < -18.2) {
                ++night;
                if (lit >= 160) {
                    ++lights;
                    lightsShown += std::max({Red(p), Green(p), Blue(p)}) >= 120;
                }
                continue;
            }
            const double day = LightOf(RealisticDay[at] & 0xFFFFFF);
            if (b - a > 0.5 || a > 6 || a < -12 || lit != 0 || day < 0.02) continue;
            const int bin = std::clamp(int((6 - a) / 3.0), 0, Bins - 1);
            binDayShare[bin] += LightOf(p) / day;
            ++binCount[bin];
        }
    }
    std::printf("the day's share by 3-degree bins from +6 to -12 degrees:");
    for (int k = 0; k < Bins; ++k) std::printf(" %.3f", binCount[k] ? binDayShare[k] / binCount[k] : -1.0);
    std::printf("\nnight side: %d pixels, %d of them bright city lights, %d shown bright\n", night, lights,
                lightsShown);
    for (int k = 0; k < Bins; ++k)
        if (binCount[k] < 10) Fail("twilight bin %d has %d pixels", k, binCount[k]);
    for (int k = 0; k + 1 < Bins; ++k) {
        if (binCount[k] < 10 || binCount[k + 1] < 10) continue;
        const double here = binDayShare[k] / binCount[k], next = binDayShare[k + 1] / binCount[k + 1];
        if (here > 0.02 ? next >= here : next > here + 0.01)
            Fail("the light does not fall from twilight bin %d to %d", k, k + 1);
    }
    const double first = binCount[0] ? binDayShare[0] / binCount[0] : 0,
                 last = binCount[Bins - 1] ? binDayShare[Bins - 1] / binCount[Bins - 1] : 1;
    if (!(first > 0.4 && last < 0.02)) Fail("no gradient across the terminator (%.2f to %.3f)", first, last);
    if (lights < 3 || lightsShown < lights)
        Fail("the night side shows %d of the %d bright city lights there bright", lightsShown, lights);

    CheckStatusLineAndBlack(shot, map, Block());
    return Failures ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Vector mode.

int CheckVector(const Shot& shot, double unixSeconds, int colours, const plat::Rect& rect) {
    uint32_t background = Rgb(0, 0, 255), line = Rgb(255, 255, 0);
    if (colours == 1) {
        background = OfColorRef(GetSysColor(COLOR_WINDOWTEXT));
        line = OfColorRef(GetSysColor(COLOR_WINDOW));
    }
    std::printf("vector mode, %d colours: background %06x, lines %06x\n", colours, background, line);
    const Sky sky = SkyAt(unixSeconds, true);
    // The table and the spans are laid out on MapWidth by MapHeight; the base
    // map covers one column and one row fewer.
    const MapPlace frame = {rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1};
    const MapPlace base = {rect.left, rect.top, frame.width - 1, frame.height - 1};
    if (base.left < 0 || base.top < 1 || rect.right >= shot.width || rect.bottom >= shot.height) {
        Fail("MapRect %d,%d-%d,%d is not inside the screen", rect.left, rect.top, rect.right, rect.bottom);
        return 1;
    }
    struct Tally { int samples = 0, ground = 0, lines = 0; };
    Tally night, day;
    int foreign = 0;
    for (int row = 0; row < base.height; ++row) {
        for (int column = 0; column < base.width; ++column) {
            const uint32_t p = shot.At(base.left + column, base.top + row);
            if (p != background && p != line && p != Complement(background) && p != Complement(line)) {
                if (foreign++ < 3) Fail("base map pixel %d,%d is %06x", column, row, p);
                continue;
            }
            const double h = SunHeight(sky, frame.Latitude(row), frame.Longitude(column));
            if (std::fabs(h) < SureMargin) continue;
            // Night: the base map as built; day: its complement.
            Tally& tally = h > 0 ? day : night;
            const uint32_t ground = h > 0 ? Complement(background) : background;
            const uint32_t ink = h > 0 ? Complement(line) : line;
            ++tally.samples;
            tally.ground += p == ground;
            tally.lines += p == ink && p != ground;
        }
    }
    if (foreign) Fail("%d base map pixels in neither colour nor their complements", foreign);
    const struct { const char* name; const Tally& tally; } halves[] = {{"lit", day}, {"dark", night}};
    for (const auto& half : halves) {
        const Tally& t = half.tally;
        std::printf("%s half: %d pixels, %d background, %d coastline\n", half.name, t.samples,
                    t.ground, t.lines);
        if (t.samples < 5000) Fail("the %s half has only %d pixels", half.name, t.samples);
        if (t.ground * 10 < t.samples * 8)
            Fail("the %s half's background is %d of %d pixels", half.name, t.ground, t.samples);
        if (t.lines * 200 < t.samples) Fail("the %s half shows %d coastline pixels", half.name, t.lines);
        if (t.ground + t.lines != t.samples)
            Fail("the %s half has %d pixels of the other half's colours", half.name,
                 t.samples - t.ground - t.lines);
    }
    CheckStatusLineAndBlack(shot, base, Block());
    return Failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered, so a checker that dies under Wine still leaves its lines.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Shot shot;
    if (argc >= 5 && !ReadPpm(argv[2], &shot)) {
        Fail("cannot read the screenshot %s", argv[2]);
        return 1;
    }
    ReportScreen();
    if (argc == 6 && std::strcmp(argv[1], "image") == 0)
        return CheckImage(shot, std::atof(argv[3]), std::atof(argv[4]), std::strcmp(argv[5], "moon") == 0);
    if (argc == 5 && std::strcmp(argv[1], "realistic") == 0)
        return CheckRealistic(shot, std::atof(argv[3]), std::atof(argv[4]));
    if (argc == 9 && std::strcmp(argv[1], "vector") == 0) {
        const plat::Rect rect = {std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                                 std::atoi(argv[8])};
        return CheckVector(shot, std::atof(argv[3]), std::atoi(argv[4]), rect);
    }
    std::fprintf(stderr, "usage: screen_check image SHOT.ppm FROM UNIX moon|nomoon\n"
                         "       screen_check realistic SHOT.ppm FROM UNIX\n"
                         "       screen_check vector SHOT.ppm UNIX COLOURS LEFT TOP RIGHT BOTTOM\n");
    return 2;
}
