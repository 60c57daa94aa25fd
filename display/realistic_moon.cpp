// realistic_moon.cpp - the Moon in realistic style.
//
// The true-colour picture (JPEG resource "moon", the disc filling its square)
// is resampled once to the Moon's size on the screen. For a phase, every
// pixel is sampled 8 by 8 times: a sample counts when it lies on the disc,
// and it is lit when it lies on the Sun's side of the terminator, the
// ellipse whose half-width at each height is cos(2 pi phase) times the
// disc's; so both the limb and the terminator are antialiased. The lit part
// covers the map; the unlit part keeps a trace of earthshine and hides only
// most of the map, so the disc reads as the dark Moon, not as a hole in the
// map. The lit Moon is laid over the realistic map's own pixels in linear
// light and drawn with one SetDIBitsToDevice.
#include "display/realistic_moon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "display/frame_state.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/bands.h"
#include "mapdata/realistic_pictures.h"

double RealisticMoonPhaseDate = -1e10;
plat::Point RealisticMoonCentre = {0, 0};

namespace {

constexpr double PhaseRefreshInterval = 0.003472222222222222;     // 5/1440 day
constexpr double PositionRefreshInterval = 0.0006944444444444445;  // 1/1440 day
constexpr int Samples = 8;          // per pixel along each axis
constexpr double Earthshine = 0.02;  // of full light, on the unlit part
constexpr double UnlitHides = 0.8;   // of the map under the unlit part
constexpr double ShareOfMap = 0.025; // the disc's width, of the map's
constexpr int SmallestSize = 24;     // pixels
constexpr int MaxSize = 1024;        // pixels; larger Moons are not drawn

double CurrentPhase = 0.5;

// The picture at the Moon's size (0x00RRGGBB, rows top first).
std::vector<uint32_t> Texture;
int TextureSize = 0;

// The lit Moon at a size and phase: per pixel how much of the map under it
// it hides (0..65535) and its colour in linear light already multiplied by
// the share of the pixel the disc covers.
struct LitPixel {
    uint16_t cover;
    uint16_t light[3];  // red, green, blue
};
std::vector<LitPixel> Lit;
int LitSize = 0;
double LitPhase = -1;

bool MakeTexture(int size) {
    if (TextureSize == size && !Texture.empty()) return true;
    Texture.clear();
    TextureSize = 0;
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (plat::GetJpegResourceBits(plat::ModuleInstance, "moon", "JPEG", &header, nullptr) <= 0) return false;
    const int width = header.biWidth, height = -header.biHeight;
    std::vector<uint32_t> decoded(size_t(width) * size_t(height));
    if (plat::GetJpegResourceBits(plat::ModuleInstance, "moon", "JPEG", &header, decoded.data()) != height)
        return false;
    Texture.assign(size_t(size) * size_t(size), 0);
    if (!ResamplePicture(decoded.data(), width, height, size_t(width), Texture.data(), size, size,
                         size_t(size), 0.0, false)) {
        Texture.clear();
        return false;
    }
    TextureSize = size;
    return true;
}

struct LitJob {
    int size;
    double phase;
};

// Rows first .. first + count - 1 of the lit Moon.
void LightRows(void* context, int first, int count) {
    const LitJob& job = *static_cast<const LitJob*>(context);
    const int size = job.size;
    const LinearLightTables& light = LinearLight();
    const double k = std::cos(TwoPi * job.phase);
    const bool waxing = job.phase < 0.5;  // lit on the right
    const double radius = size / 2.0;
    for (int py = first; py < first + count; ++py) {
        for (int px = 0; px < size; ++px) {
            int inside = 0, lit = 0;
            for (int j = 0; j < Samples; ++j) {
                const double v = (radius - (py + (j + 0.5) / Samples)) / radius;
                const double half = std::sqrt(std::max(0.0, 1 - v * v));  // the disc's half-width there
                for (int i = 0; i < Samples; ++i) {
                    const double u = (px + (i + 0.5) / Samples - radius) / radius;
                    if (u * u + v * v > 1) continue;
                    ++inside;
                    if (waxing ? u >= k * half : u <= -k * half) ++lit;
                }
            }
            if (inside == 0) continue;
            const double all = Samples * Samples;
            const double shade = (lit + Earthshine * (inside - lit)) / all;
            LitPixel& out = Lit[size_t(py) * size_t(size) + size_t(px)];
            out.cover = uint16_t(std::lround(65535 * (lit + UnlitHides * (inside - lit)) / all));
            const uint32_t texel = Texture[size_t(py) * size_t(size) + size_t(px)];
            for (int c = 0; c < 3; ++c)
                out.light[c] = uint16_t(std::lround(light.fromSrgb[(texel >> (16 - 8 * c)) & 0xFF] * shade));
        }
    }
}

// Its rows in bands on the worker threads: a pixel is 64 samples.
void MakeLit(int size, double phase) {
    if (LitSize == size && LitPhase == phase && !Lit.empty()) return;
    Lit.assign(size_t(size) * size_t(size), LitPixel{0, {0, 0, 0}});
    LitJob job{size, phase};
    RunInBands(size, 64LL * size * size, LightRows, &job);
    LitSize = size;
    LitPhase = phase;
}

// A pixel of the lit Moon laid over the map's pixel under it (0x00RRGGBB),
// in linear light.
uint32_t OverMap(const LinearLightTables& light, const LitPixel& p, uint32_t under) {
    if (p.cover == 0 && p.light[0] == 0 && p.light[1] == 0 && p.light[2] == 0) return under;
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const uint32_t below = light.fromSrgb[(under >> shift) & 0xFF];
        uint32_t l = (below * (65535u - p.cover)) / 65535u + p.light[c];
        l = std::min<uint32_t>(l, 65535);
        pixel |= uint32_t(light.toSrgb[l >> 2]) << shift;
    }
    return pixel;
}

void DrawLitMoon(plat::Surface surface, int centreX, int centreY, int size, double phase) {
    if (size <= 0 || size > MaxSize || !MakeTexture(size)) return;
    MakeLit(size, phase);
    const LinearLightTables& light = LinearLight();

    plat::Rect place{};
    const uint32_t* map = RealisticMapPixels(&place);
    const int left = centreX - size / 2, top = centreY - size / 2;
    const int firstRow = map != nullptr ? std::max(0, place.top - top) : 0;
    if (firstRow >= size) return;
    const int rows = size - firstRow;
    const int mapWidth = place.right - place.left, mapHeight = place.bottom - place.top;

    // The picture to draw, bottom-up: the map (or black) under the Moon.
    std::vector<uint32_t> out(size_t(size) * size_t(rows));
    for (int row = firstRow; row < size; ++row) {
        uint32_t* line = out.data() + size_t(size - 1 - row) * size_t(size);
        const int y = top + row;
        for (int column = 0; column < size; ++column) {
            const int x = left + column;
            uint32_t under = 0;
            if (map != nullptr && x >= place.left && x < place.right && y >= place.top && y < place.bottom)
                under = map[size_t(mapHeight - 1 - (y - place.top)) * size_t(mapWidth) + size_t(x - place.left)];
            line[column] = OverMap(light, Lit[size_t(row) * size_t(size) + size_t(column)], under);
        }
    }
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    header.biHeight = rows;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = uint32_t(size) * uint32_t(rows) * 4;
    plat::SetDIBitsToDevice(surface, left, top + firstRow, uint32_t(size), uint32_t(rows), 0, 0, 0,
                            uint32_t(rows), out.data(), &header, plat::DIB_RGB_COLORS);
}

// The Moon over a frame of three-byte pixels whose map is the one it lies on.
void DrawLitMoonPixels(uint8_t* pixels, size_t stride, int width, int height, const plat::Rect* map, int centreX,
                       int centreY, int size, double phase) {
    if (size <= 0 || size > MaxSize || !MakeTexture(size)) return;
    MakeLit(size, phase);
    const LinearLightTables& light = LinearLight();
    const int left = centreX - size / 2, top = centreY - size / 2;
    // The rows above the map's top are left as they are, as on a surface.
    const int y0 = std::max({0, top, map->top}), y1 = std::min(height, top + size);
    const int x0 = std::max(0, left), x1 = std::min(width, left + size);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = row + 3 * size_t(x);
            // Around the map the Moon lies over black, as on a surface.
            const bool onMap = x >= map->left && x < map->right && y < map->bottom;
            const uint32_t under = onMap ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : 0;
            const uint32_t over = OverMap(light, Lit[size_t(y - top) * size_t(size) + size_t(x - left)], under);
            p[0] = uint8_t(over >> 16);
            p[1] = uint8_t(over >> 8);
            p[2] = uint8_t(over);
        }
    }
}

}  // namespace

// RealisticMoonSize - the Moon's size on a map.
//
// Given:
//    mapWidth  the map's width, pixels
//
// Returned (function value):
//    the disc's width: ShareOfMap (2.5%) of the map's width, rounded, at
//    least SmallestSize (24) pixels, whatever the window or screen
int RealisticMoonSize(int mapWidth) {
    return std::max(SmallestSize, int(std::lround(ShareOfMap * std::max(0, mapWidth))));
}

// DrawRealisticMoon - the Moon at a size and place, lit for a phase.
//
// Given:
//    surface           where to draw
//    centreX, centreY  the disc's centre, window coordinates
//    size              the disc's width, pixels (1..1024)
//    phase             0 new Moon .. 0.5 full .. 1 (MoonPhase)
//
// Notes:
//    1. Drawn over the realistic map last drawn, black around it; rows
//       above that map's top are left as they are (the status line
//       stands there). Waxing, the right side is lit. When the Moon's
//       picture or the memory cannot be had, nothing is drawn.
void DrawRealisticMoon(plat::Surface surface, int centreX, int centreY, int size, double phase) {
    try {
        DrawLitMoon(surface, centreX, centreY, size, phase);
    } catch (const std::bad_alloc&) {
        ReleaseRealisticMoon();  // no memory for the Moon: it is left out this time
    }
}

// DrawRealisticMoonPixels - the Moon at a size and place, lit for a phase,
// over a frame of three-byte pixels.
//
// Given:
//    pixels            the frame: pixel (x, y) red, green, blue at pixels +
//                      y stride + 3 x, rows top first, its map drawn
//    width, height     the frame, pixels
//    map               the map's rectangle in the frame
//    centreX, centreY  the disc's centre, frame coordinates
//    size              the disc's width, pixels (1..1024)
//    phase             0 new Moon .. 0.5 full .. 1 (MoonPhase)
//
// Notes:
//    1. The pixels DrawRealisticMoon gives on a surface holding that frame
//       over that map: the map under the disc shows through as there,
//       black around the map, rows above its top left as they are.
void DrawRealisticMoonPixels(uint8_t* pixels, size_t stride, int width, int height, const plat::Rect* map,
                             int centreX, int centreY, int size, double phase) {
    try {
        DrawLitMoonPixels(pixels, stride, width, height, map, centreX, centreY, size, phase);
    } catch (const std::bad_alloc&) {
        ReleaseRealisticMoon();  // no memory for the Moon: it is left out this time
    }
}

// PlaceRealisticMoon - the lit Moon over the sub-lunar point, when due.
//
// Given:
//    window, surface  the saver's
//    map              MapRect
//    julianDate       UT of the frame
//
// Notes:
//    1. The classic marker's rule: the phase is taken again when the date
//       has moved on more than five minutes since it was last taken
//       (RealisticMoonPhaseDate), the place when it has moved on more
//       than a minute since it was last placed (LastPositionDate, which
//       every relayout resets). The disc's centre is the map pixel of
//       the sub-lunar point; its size RealisticMoonSize of the map's width.
//       Nothing when the window's options hide the Moon; placed but not
//       drawn in a preview. Over a map the realistic frame did not draw,
//       the classic marker.
void PlaceRealisticMoon(plat::Window window, plat::Surface surface, const plat::Rect* map,
                        double julianDate) {
    if (!SaverOptions.showMoon) return;
    plat::Rect place{};
    if (RealisticMapPixels(&place) == nullptr) {
        PlaceMoonMarker(window, surface, map, julianDate);
        return;
    }
    if (std::fabs(RealisticMoonPhaseDate - julianDate) > PhaseRefreshInterval) {
        RealisticMoonPhaseDate = julianDate;
        LastPositionDate = -1e10;
        double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
        CurrentPhase = MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter,
                                 &sunDistance, &sunDiameter);
    }
    if (std::fabs(LastPositionDate - julianDate) > PositionRefreshInterval) {
        LastPositionDate = julianDate;
        RealisticMoonCentre = RealisticMoonPlace(&place, julianDate, SaverOptions.centreLongitude);
    }
    if (plat::PreviewMode == 0)
        DrawRealisticMoon(surface, RealisticMoonCentre.x, RealisticMoonCentre.y,
                          RealisticMoonSize(place.right - place.left), CurrentPhase);
}

// RealisticMoonPlace - the disc's centre over the sub-lunar point.
//
// Given:
//    map         the map's rectangle: right - left by bottom - top pixels
//    julianDate  UT
//    centre      the map's central meridian, degrees east (cut to -180..180)
//
// Returned (function value):
//                the map pixel of the sub-lunar point, window coordinates:
//                MapColumn of its longitude from the map's left edge (at
//                centre - 180) and MapRow of its declination
plat::Point RealisticMoonPlace(const plat::Rect* map, double julianDate, double centre) {
    double longitude, latitude, distance;
    MoonPosition(julianDate, &longitude, &latitude, &distance);
    double rightAscension, declination;
    EclipticToEquatorial(julianDate, longitude, latitude, &rightAscension, &declination);
    const double mapLongitude = MapLongitude(rightAscension, GreenwichSiderealTime(julianDate));
    const double fromLeft = Reduce360(mapLongitude - std::clamp(centre, -180.0, 180.0));
    return plat::Point{map->left + MapColumn(map->right - map->left, fromLeft),
                       map->top + MapRow(map->bottom - map->top, declination)};
}

// ReleaseRealisticMoon - frees the Moon's pictures.
void ReleaseRealisticMoon() {
    std::vector<uint32_t>().swap(Texture);
    std::vector<LitPixel>().swap(Lit);
    TextureSize = 0;
    LitSize = 0;
    LitPhase = -1;
}

void ResetRealisticMoonState() {
    ReleaseRealisticMoon();
    RealisticMoonPhaseDate = -1e10;
    RealisticMoonCentre = {0, 0};
    CurrentPhase = 0.5;
}
