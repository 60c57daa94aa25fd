// realistic_frame.cpp - the frame in realistic style.
//
// The Sun's altitude at a map pixel follows from the sub-solar point:
//   sin alt = sin(lat) sin(dec) + cos(lat) cos(dec) cos(lon - sub-solar lon),
// so a row's two terms A = sin(lat) sin(dec) and B = cos(lat) cos(dec) are
// formed once per row and the cosine once per column: sin alt = A + B cos H.
// A row whose largest sin alt lies below astronomical twilight is a copy of
// the night picture, one whose smallest lies above sunrise a copy of the day
// picture; elsewhere each pixel is a copy of one of them or, in twilight, a
// blend in linear light whose weight comes from a table over sin alt. The
// blend goes back to 8-bit sRGB through an ordered dither, so the smooth
// gradients of twilight show no bands. The rows are shared out among threads.
//
// The pictures are kept at the map's size (mapdata/realistic_pictures), and
// the shaded map in a buffer of its own that stays from one relayout to the
// next: a relayout at the same size is shading and one SetDIBitsToDevice.
#include "display/realistic_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "display/day_night_frame.h"
#include "display/frame_state.h"
#include "display/status_line.h"
#include "ephemeris/angles.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"
#include "mapdata/realistic_pictures.h"


namespace {

// ---------------------------------------------------------------------------
// The weight curve.

// The day picture's brightness as the eye sees it, at the limits: all of it
// at sunrise, 30% when civil twilight ends, 10% when nautical twilight ends,
// none after astronomical twilight. A monotone cubic through these points
// (level at both ends, so day and night are met smoothly) gives the
// perceived brightness; the blend weight in linear light is its 2.2th power.
constexpr int Knots = 4;
constexpr double KnotAltitude[Knots] = {AstronomicalTwilightEnd, NauticalTwilightEnd, CivilTwilightEnd,
                                        SunriseAltitude};
constexpr double KnotBrightness[Knots] = {0.0, 0.1, 0.3, 1.0};

double PerceivedBrightness(double altitude) {
    // Tangents: zero at both ends; inside, the harmonic mean of the two
    // neighbouring slopes (Fritsch and Butland), which keeps the curve
    // monotone.
    double slope[Knots - 1], tangent[Knots];
    for (int k = 0; k + 1 < Knots; ++k)
        slope[k] = (KnotBrightness[k + 1] - KnotBrightness[k]) / (KnotAltitude[k + 1] - KnotAltitude[k]);
    tangent[0] = 0;
    tangent[Knots - 1] = 0;
    for (int k = 1; k + 1 < Knots; ++k)
        tangent[k] = 2 * slope[k - 1] * slope[k] / (slope[k - 1] + slope[k]);
    int k = 0;
    while (k + 2 < Knots && altitude > KnotAltitude[k + 1]) ++k;
    const double h = KnotAltitude[k + 1] - KnotAltitude[k];
    const double t = std::clamp((altitude - KnotAltitude[k]) / h, 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * KnotBrightness[k] + (t3 - 2 * t2 + t) * h * tangent[k] +
           (-2 * t3 + 3 * t2) * KnotBrightness[k + 1] + (t3 - t2) * h * tangent[k + 1];
}

// The weight as a table over sin alt from the end of astronomical twilight
// to sunrise: entry i holds the weight (0..65536) at the middle of its step.
constexpr int WeightSteps = 4096;

struct WeightTable {
    float sinNight, sinDay;  // sin alt at -18 and at -0.833 degrees
    float stepsPerSin;
    uint32_t weight[WeightSteps];
};

WeightTable MakeWeightTable() {
    WeightTable t;
    const double night = std::sin(AstronomicalTwilightEnd * DegreesToRadians);
    const double day = std::sin(SunriseAltitude * DegreesToRadians);
    t.sinNight = float(night);
    t.sinDay = float(day);
    t.stepsPerSin = float(WeightSteps / (day - night));
    for (int i = 0; i < WeightSteps; ++i) {
        const double s = night + (i + 0.5) * (day - night) / WeightSteps;
        t.weight[i] = uint32_t(std::lround(65536 * TwilightDayWeight(std::asin(s) * RadiansToDegrees)));
    }
    return t;
}

const WeightTable& Weights() {
    static const WeightTable table = MakeWeightTable();
    return table;
}

// The weight (0..65536) at sin alt s.
inline uint32_t WeightAt(const WeightTable& t, float s) {
    if (s >= t.sinDay) return 65536;
    if (s <= t.sinNight) return 0;
    int i = int((s - t.sinNight) * t.stepsPerSin);
    i = i < 0 ? 0 : i >= WeightSteps ? WeightSteps - 1 : i;
    return t.weight[i];
}

// ---------------------------------------------------------------------------
// The geometry of one frame.

struct Geometry {
    int width, height;
    double sinDeclination, cosDeclination;
    double rowStep, columnStep;       // radians per row and per column
    std::vector<float> cosHour;       // per column: cos of the hour angle
    std::vector<float> sinHour;
};

void MakeGeometry(int width, int height, double subSolarLatitude, double subSolarLongitude,
                  double centre, Geometry* g) {
    g->width = width;
    g->height = height;
    g->sinDeclination = std::sin(subSolarLatitude * DegreesToRadians);
    g->cosDeclination = std::cos(subSolarLatitude * DegreesToRadians);
    g->rowStep = 180.0 / height * DegreesToRadians;
    g->columnStep = 360.0 / width * DegreesToRadians;
    g->cosHour.resize(size_t(width));
    g->sinHour.resize(size_t(width));
    // Column x is centred on longitude centre - 180 + (x + 1/2) * 360 / width.
    for (int x = 0; x < width; ++x) {
        const double longitude = centre - 180.0 + (x + 0.5) * 360.0 / width;
        const double hour = (longitude - subSolarLongitude) * DegreesToRadians;
        g->cosHour[size_t(x)] = float(std::cos(hour));
        g->sinHour[size_t(x)] = float(std::sin(hour));
    }
}

// Row y's terms: sin alt = a + b cos H; the latitude's sine and cosine too.
struct RowTerms {
    float a, b;
    double sinLatitude, cosLatitude;
};

RowTerms TermsOf(const Geometry& g, int y) {
    const double latitude = 0.25 * TwoPi - (y + 0.5) * g.rowStep;
    RowTerms r;
    r.sinLatitude = std::sin(latitude);
    r.cosLatitude = std::cos(latitude);
    r.a = float(r.sinLatitude * g.sinDeclination);
    r.b = float(r.cosLatitude * g.cosDeclination);
    return r;
}

// ---------------------------------------------------------------------------
// Shading.

// An 8 by 8 ordered dither, thresholds 2..254 in steps of 4: added to sRGB
// times 256 before the cut to 8 bits.
constexpr uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

// The twilight lines: a warm pale colour (linear light) laid over the map at
// this opacity, one pixel either side of the exact line, fading with the
// distance.
constexpr double LineAltitudes[4] = {SunriseAltitude, CivilTwilightEnd, NauticalTwilightEnd,
                                     AstronomicalTwilightEnd};
constexpr uint32_t LineColour[3] = {52000, 46000, 30000};
constexpr float LineOpacity = 0.55f;

struct ShadeJob {
    const Geometry* geometry;
    const uint32_t* day;
    const uint32_t* night;
    int lines;
    float lineSin[4];
    uint32_t* out;
    ptrdiff_t stride;
};

// One twilight pixel: the blend of day and night at weight w (0..65536),
// the lines over it, dithered back to sRGB.
inline uint32_t Blend(uint32_t dayPixel, uint32_t nightPixel, uint32_t w, float lineCover,
                      const LinearLightTables& light, unsigned dither) {
    uint32_t out = 0;
    for (int shift = 16, c = 0; shift >= 0; shift -= 8, ++c) {
        const uint32_t d = light.fromSrgb[(dayPixel >> shift) & 0xFF];
        const uint32_t n = light.fromSrgb[(nightPixel >> shift) & 0xFF];
        uint32_t l = (d * w + n * (65536 - w)) >> 16;
        if (lineCover > 0) l = uint32_t(float(l) + (float(LineColour[c]) - float(l)) * lineCover);
        const uint32_t v = (light.toSrgb256[l >> 2] + dither) >> 8;
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

void ShadeRows(void* context, int first, int count) {
    const ShadeJob& job = *static_cast<const ShadeJob*>(context);
    const Geometry& g = *job.geometry;
    const WeightTable& table = Weights();
    const LinearLightTables& light = LinearLight();
    const int width = g.width;
    const float* __restrict cosHour = g.cosHour.data();
    const float* __restrict sinHour = g.sinHour.data();
    for (int y = first; y < first + count; ++y) {
        const uint32_t* __restrict day = job.day + size_t(y) * size_t(width);
        const uint32_t* __restrict night = job.night + size_t(y) * size_t(width);
        uint32_t* __restrict out = job.out + ptrdiff_t(y) * job.stride;
        const RowTerms r = TermsOf(g, y);
        // The change of sin alt from one pixel to the next, across and down,
        // and a bound on its size over the row: a line reaches that far past
        // the limit it marks.
        const float acrossScale = float(-double(r.b) * g.columnStep);
        const float downA = float(-r.cosLatitude * g.sinDeclination * g.rowStep);
        const float downB = float(r.sinLatitude * g.cosDeclination * g.rowStep);
        const float margin = job.lines ? std::fabs(acrossScale) + std::fabs(downA) + std::fabs(downB) : 0.0f;
        const float high = table.sinDay + margin, low = table.sinNight - margin;
        if (r.a + r.b <= low) {
            std::memcpy(out, night, size_t(width) * 4);
            continue;
        }
        if (r.a - r.b >= high) {
            std::memcpy(out, day, size_t(width) * 4);
            continue;
        }
        const uint8_t* dither = Bayer[y & 7];
        for (int x = 0; x < width; ++x) {
            const float s = r.a + r.b * cosHour[x];
            if (s >= high) {
                out[x] = day[x];
            } else if (s <= low) {
                out[x] = night[x];
            } else {
                float cover = 0;
                if (job.lines) {
                    const float dx = acrossScale * sinHour[x];
                    const float dy = downA + downB * cosHour[x];
                    const float gradient = std::sqrt(dx * dx + dy * dy);
                    if (gradient > 0) {
                        for (float limit : job.lineSin)
                            cover = std::max(cover, 1.0f - std::fabs(s - limit) / gradient);
                    }
                    cover *= LineOpacity;
                }
                const uint32_t w = WeightAt(table, s);
                if (cover <= 0 && w == 65536) {
                    out[x] = day[x];
                } else if (cover <= 0 && w == 0) {
                    out[x] = night[x];
                } else {
                    out[x] = Blend(day[x], night[x], w, cover, light, 4u * dither[x & 7] + 2);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The map buffer: the shaded map as drawn, rows bottom first, kept from one
// relayout to the next.

uint32_t* MapPixels = nullptr;
size_t MapPixelCount = 0;
plat::Rect MapPlace = {0, 0, 0, 0};
bool MapHeld = false;

bool EnsureMapPixels(size_t count) {
    if (MapPixels != nullptr && MapPixelCount == count) return true;
    FreePixelBlock(MapPixels);
    MapPixels = NewPixelBlock(count);
    MapPixelCount = MapPixels != nullptr ? count : 0;
    return MapPixels != nullptr;
}

void FreeMapPixels() {
    FreePixelBlock(MapPixels);
    MapPixels = nullptr;
    MapPixelCount = 0;
    MapHeld = false;
}

}  // namespace

// TwilightDayWeight - the day picture's weight at a solar altitude.
//
// Given:
//    altitude  the Sun's centre's altitude, degrees, without
//              refraction (-0.833 is sunrise: the upper limb on the
//              refracted horizon)
//
// Returned (function value):
//              the day picture's weight in linear light, 0 to 1
//
// Notes:
//    1. 1 at -0.833 and above, 0 at -18 and below, rising smoothly and
//       monotonically in between; the perceived brightness falls to 30%
//       by the end of civil twilight and to 10% by the end of nautical.
double TwilightDayWeight(double altitude) {
    if (altitude >= SunriseAltitude) return 1.0;
    if (altitude <= AstronomicalTwilightEnd) return 0.0;
    return std::pow(std::clamp(PerceivedBrightness(altitude), 0.0, 1.0), 2.2);
}

// SubSolarPoint - where the Sun stands in the zenith at a Julian date.
//
// Given:
//    julianDate  UT
//
// Returned:
//    latitude    the Sun's declination, degrees
//    longitude   right ascension - 15 * sidereal time, degrees east,
//                -180..180
void SubSolarPoint(double julianDate, double* latitude, double* longitude) {
    double rightAscension = 0, declination = 0, radiusVector = 0, trueLongitude = 0;
    SunPosition(julianDate, &rightAscension, &declination, &radiusVector, &trueLongitude);
    *latitude = declination;
    *longitude = MapLongitude(rightAscension, GreenwichSiderealTime(julianDate)) - 180.0;
}

// RealisticRowWeights - the day picture's weights of one map row.
//
// Given:
//    width, height  the map's size, pixels
//    subSolarLatitude, subSolarLongitude  degrees (east)
//    centre         the map's central meridian, degrees east
//    row            0 (the top row) .. height - 1
//
// Returned:
//    weights        width values, 0 (night) .. 65535 (day)
//
// Notes:
//    1. The weights ShadeRealisticMap blends with, from the same
//       arithmetic: pixel (x, y) stands for latitude 90 - (y + 1/2) 180
//       / height and longitude centre - 180 + (x + 1/2) 360 / width.
void RealisticRowWeights(int width, int height, double subSolarLatitude, double subSolarLongitude,
                         double centre, int row, uint16_t* weights) {
    if (width <= 0 || height <= 0 || row < 0 || row >= height) return;
    Geometry g;
    MakeGeometry(width, height, subSolarLatitude, subSolarLongitude, centre, &g);
    const RowTerms r = TermsOf(g, row);
    const WeightTable& table = Weights();
    for (int x = 0; x < width; ++x) {
        const uint32_t w = WeightAt(table, r.a + r.b * g.cosHour[size_t(x)]);
        weights[x] = uint16_t(w > 65535 ? 65535 : w);
    }
}

// ShadeRealisticMap - a map shaded from its day and night pictures.
//
// Given:
//    day, night     pictures of width by height pixels, rows top first
//                   and packed, 0x00RRGGBB
//    subSolarLatitude, subSolarLongitude  degrees (east)
//    centre         the map's central meridian, degrees east
//    lines          not 0: the twilight limits drawn as lines
//
// Returned:
//    out            map row y at out + y * outStride (pixels; a
//                   negative stride for a bottom-up picture)
//
// Notes:
//    1. Day pixels copy the day picture, night pixels the night
//       picture; twilight pixels blend them in linear light at the
//       weight of TwilightDayWeight and are dithered back to sRGB.
//       Rows are shared among threads; the result does not depend on
//       how.
void ShadeRealisticMap(const uint32_t* day, const uint32_t* night, int width, int height,
                       double subSolarLatitude, double subSolarLongitude, double centre, int lines,
                       uint32_t* out, ptrdiff_t outStride) {
    if (day == nullptr || night == nullptr || out == nullptr || width <= 0 || height <= 0) return;
    Geometry g;
    MakeGeometry(width, height, subSolarLatitude, subSolarLongitude, centre, &g);
    ShadeJob job{&g, day, night, lines, {}, out, outStride};
    for (int k = 0; k < 4; ++k) job.lineSin[k] = float(std::sin(LineAltitudes[k] * DegreesToRadians));
    RunInBands(height, (long long)width * height, ShadeRows, &job);
}

namespace {

bool DrawMap(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible, double julianDate,
             double centre, bool lines) {
    const int width = map->right - map->left, height = map->bottom - map->top;
    if (width <= 0 || height <= 0) return true;  // no pixels to draw
    centre = std::clamp(centre, -180.0, 180.0);
    if (!PrepareRealisticPictures(width, height, centre) ||
        !EnsureMapPixels(size_t(width) * size_t(height))) {
        FreeMapPixels();
        return false;
    }
    double latitude = 0, longitude = 0;
    SubSolarPoint(julianDate, &latitude, &longitude);
    // The buffer is a bottom-up picture: map row y is stored row height-1-y.
    ShadeRealisticMap(RealisticDay, RealisticNight, width, height, latitude, longitude, centre,
                      lines ? 1 : 0, MapPixels + size_t(height - 1) * size_t(width), -ptrdiff_t(width));
    MapPlace = plat::Rect{map->left, map->top, map->left + width, map->top + height};
    MapHeld = true;

    // The part drawn: the visible rectangle within the map.
    plat::Rect part = MapPlace;
    if (visible != nullptr) {
        part.left = std::max(part.left, visible->left);
        part.top = std::max(part.top, visible->top);
        part.right = std::min(part.right, visible->right);
        part.bottom = std::min(part.bottom, visible->bottom);
    }
    if (part.right <= part.left || part.bottom <= part.top) return true;
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = uint32_t(width) * uint32_t(height) * 4;
    // The source rectangle's rows count from the picture's bottom.
    plat::SetDIBitsToDevice(surface, part.left, part.top, uint32_t(part.right - part.left),
                            uint32_t(part.bottom - part.top), part.left - MapPlace.left,
                            MapPlace.bottom - part.bottom, 0, uint32_t(height), MapPixels, &header,
                            plat::DIB_RGB_COLORS);
    return true;
}

}  // namespace

// DrawRealisticMap - the realistic map alone for a Julian date.
//
// Given:
//    surface     where to draw
//    map         the map's rectangle: right - left by bottom - top
//                pixels at its left and top
//    julianDate  UT
//
// Returned (function value):
//                false, with nothing drawn, when the pictures or the map's
//                buffer cannot be had
//
// Notes:
//    1. The central meridian and the lines are the saver window's
//       options (SaverOptions). The pictures are made at the map's size once and
//       kept; the shaded map is drawn with one SetDIBitsToDevice and
//       kept for RealisticMapPixels. Any size and shape of map will do.
bool DrawRealisticMap(plat::Surface surface, const plat::Rect* map, double julianDate) {
    return DrawRealisticMapPart(surface, map, nullptr, julianDate, SaverOptions.centreLongitude,
                                SaverOptions.twilightLines);
}

// DrawRealisticMapPart - the realistic map for a Julian date, of which only a
// part is drawn.
//
// Given:
//    surface     where to draw
//    map         the whole map's rectangle: right - left by bottom - top
//                pixels at its left and top, which may reach past the surface
//    visible     the part of it to draw (clipped to the map), or null for all
//    julianDate  UT
//    centre      the map's central meridian, degrees east (cut to -180..180)
//    lines       thin lines at the twilights' limits
//
// Returned (function value):
//                false, with nothing drawn, when the pictures or the map's
//                buffer cannot be had
//
// Notes:
//    1. The whole map is shaded and kept for RealisticMapPixels, its place
//       being map. Only the visible part is drawn, with one
//       SetDIBitsToDevice.
bool DrawRealisticMapPart(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible,
                          double julianDate, double centre, bool lines) {
    try {
        return DrawMap(surface, map, visible, julianDate, centre, lines);
    } catch (const std::bad_alloc&) {
        FreeMapPixels();
        return false;
    }
}

// DrawRealisticFrame - the whole frame in realistic style for the current
// UTC time.
//
// Given:
//    window   the saver window (not consulted)
//    map      MapRect
//    surface  the window's surface
//
// Notes:
//    1. Sets MapWidth, MapHeight and FrameJulianDate as DrawEarthFrame
//       does, clears the window, draws the map (DrawRealisticMap) and
//       the status line. Without the pictures (a damaged resource, no
//       memory) the classic frame is drawn instead.
void DrawRealisticFrame(plat::Window window, const plat::Rect* map, plat::Surface surface) {
    MapWidth = map->right - map->left + 1;
    MapHeight = map->bottom - map->top + 1;
    std::tm local{};
    std::tm utc{};
    CaptureClock(&local, 1);
    CaptureClock(&utc, 0);
    FrameJulianDate = TmToJulian(&utc);

    plat::Rect client{};
    plat::GetClientRect(plat::SaverWindow, &client);
    plat::FillRect(surface, &client, plat::GetStockObject(plat::BLACK_BRUSH));
    if (!DrawRealisticMap(surface, map, FrameJulianDate)) {
        // The pictures cannot be had: the classic picture stands in.
        LoadEarthImage();
        DrawEarthFrame(window, map, surface);
        return;
    }
    DrawStatusLine(surface, &local, map);
}

// RealisticMapPixels - the realistic map last drawn.
//
// Returned (function value):
//             its pixels as drawn, rows bottom first; null, with place
//             untouched, when none is held
//
// Returned:
//    place    its rectangle (right and bottom excluded)
const uint32_t* RealisticMapPixels(plat::Rect* place) {
    if (!MapHeld) return nullptr;
    *place = MapPlace;
    return MapPixels;
}

// ReleaseRealisticFrame - frees the map's pixels and the pictures.
void ReleaseRealisticFrame() {
    FreeMapPixels();
    ReleaseRealisticPictures();
}

void ResetRealisticFrameState() {
    ReleaseRealisticFrame();
    MapPlace = plat::Rect{0, 0, 0, 0};
}
