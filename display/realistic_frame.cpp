// realistic_frame.cpp - the frame in realistic style.
//
// Each map pixel is lit in linear light. The Sun's altitude there follows
// from the sub-solar point:
//   sin alt = sin(lat) sin(dec) + cos(lat) cos(dec) cos(lon - sub-solar lon),
// so a row's two terms A = sin(lat) sin(dec) and B = cos(lat) cos(dec) are
// formed once per row and the cosine once per column: sin alt = A + B cos H;
// the Moon's likewise from the sub-lunar point.
//
// The light on the ground (LIGHTING.md's figures): the Sun's direct light,
// falling as sin alt times the air's transmission over the air mass, and
// the skylight, which is most of what is left near the horizon and fades
// through the twilights; plus the Moon's, its zenith light by its phase
// times the sine of its altitude. The frame shows the illuminance through
// one display mapping over its logarithm (nobody sees eight orders of
// magnitude on a screen): the day picture as it is with the Sun 45 degrees
// up, half of it a few degrees above the horizon, the moonlit ground dim,
// the ground black after astronomical twilight without the Moon. The light
// of a low Sun is reddened as through its long air path (Rayleigh's depths
// per channel), the Moon's a little blue, as night vision sees it. On open
// water (the water mask) the Sun's glint is added: the sea's slopes of Cox
// and Munk about the point where the Sun is reflected, the sub-solar point.
// The city lights are emitted light, added as the sky darkens.
//
// Everything that depends on the Sun's altitude alone comes from a table
// over sin alt; the display mapping of the summed illuminance from a table
// over its logarithm (read off the float's bits). The result goes back to
// 8-bit sRGB through an ordered dither, so the smooth gradients show no
// bands. The rows are shared out among threads.
//
// The pictures are kept at the map's size (mapdata/realistic_pictures), and
// the shaded map in a buffer of its own that stays from one relayout to the
// next: a relayout at the same size is shading and one SetDIBitsToDevice.
#include "display/realistic_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "display/cloud_light.h"
#include "display/day_night_frame.h"
#include "display/frame_state.h"
#include "display/status_line.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/bands.h"
#include "mapdata/cloud_map.h"
#include "mapdata/earth_image.h"
#include "mapdata/realistic_pictures.h"


namespace {

// ---------------------------------------------------------------------------
// Curves.

// A monotone cubic through knots (x rising), level beyond both ends: the
// tangents are zero at the ends and inside the harmonic mean of the two
// neighbouring slopes (Fritsch and Butland), which keeps it monotone.
double MonotoneCubic(const double* x, const double* y, int n, double at) {
    if (at <= x[0]) return y[0];
    if (at >= x[n - 1]) return y[n - 1];
    int k = 0;
    while (k + 2 < n && at > x[k + 1]) ++k;
    auto slope = [&](int i) { return (y[i + 1] - y[i]) / (x[i + 1] - x[i]); };
    auto tangent = [&](int i) {
        if (i == 0 || i == n - 1) return 0.0;
        const double a = slope(i - 1), b = slope(i);
        return a * b > 0 ? 2 * a * b / (a + b) : 0.0;
    };
    const double h = x[k + 1] - x[k];
    const double t = (at - x[k]) / h, t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * tangent(k) + (-2 * t3 + 3 * t2) * y[k + 1] +
           (t3 - t2) * h * tangent(k + 1);
}

// The skylight on level ground, log10 lux, by the Sun's altitude: 400-700
// lux with its centre on the horizon, 300 at sunrise, 3 at the end of civil
// twilight, 0.008 of nautical, 0.0006 of astronomical; by day what the
// direct light leaves of the totals (15,000 lux at 10 degrees, 60,000 at
// 30, 120,000 overhead).
constexpr int SkyKnots = 9;
constexpr double SkyAltitude[SkyKnots] = {-18, -12, -6, -0.833, 0, 3, 10, 30, 90};
constexpr double SkyLogLux[SkyKnots] = {-3.22, -2.1, 0.48, 2.48, 2.7, 3.5, 3.93, 4.28, 4.3};

// The direct light above the air: lux on a surface facing the Sun.
constexpr double SolarLux = 127500;
// Optical depth of the clear air at 550 nm (Rayleigh 0.10, haze 0.12), and
// the Rayleigh depths' excess over it for red (650 nm) and blue (450 nm).
constexpr double GreenDepth = 0.22;
constexpr double DepthExcess[3] = {0.05 - 0.10, 0.0, 0.22 - 0.10};
// The skylight of a low Sun is reddened less than its direct light: much of
// it is scattered from higher up, over a shorter path.
constexpr double SkyReddening = 0.3;
constexpr double SkyReddeningEnd = -3.0;  // degrees

// Kasten and Young's air mass at an altitude (degrees, 0 or more).
double AirMass(double altitude) {
    return 1.0 / (std::sin(altitude * DegreesToRadians) + 0.50572 * std::pow(altitude + 6.07995, -1.6364));
}

// The display mapping over log10 lux: the share of the day picture shown.
// Black below the light of astronomical twilight's end; the full Moon high
// up (0.25 lux) dim; the end of civil twilight (3 lux) a little more;
// half of the day picture with the Sun about 2.5 degrees up; all of it from
// 45 degrees (about 85,000 lux) on.
constexpr int ShowKnots = 10;
constexpr double ShowLogLux[ShowKnots] = {-3.3, -2.1, -0.6, 0.5, 1.5, 2.5, 3.0, 3.5, 4.2, 4.92};
constexpr double ShowShare[ShowKnots] = {0, 0.002, 0.012, 0.03, 0.08, 0.2, 0.36, 0.54, 0.8, 1.0};

// The city lights shown after nautical twilight, none before the Sun is
// this far down, eased in between.
constexpr double LightsStart = -2.0, LightsFull = -11.0;

// The glint: the mean square slope of the sea (Cox and Munk, about 5 m/s
// of wind), and the glint's light at its centre (linear, added to what the
// sea reflects; the picture's open sea is about 0.01).
constexpr double SeaSlopeSquare = 0.03;
constexpr double GlintPeak = 0.13;

// The Moon's light, a little blue as night vision sees it (luminance 1).
constexpr double MoonColour[3] = {0.86, 1.0, 1.22};

// The city lights: emitted light 1 - exp(-LightsGain L) of the picture's
// light L (0..1, 1 the brightest city), warm where dim and near white where
// bright.
constexpr double LightsGain = 3.0;
constexpr double DimLights[3] = {1.0, 0.66, 0.32};
constexpr double BrightLights[3] = {1.0, 0.94, 0.82};

double Luminance(const double c[3]) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

double Smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------------------
// Tables.

// By sin alt, from SinLow (below which nothing changes) to 1.
constexpr int SunSteps = 8192;
constexpr double LowestAltitude = -20.0;

// Four floats, red, green, blue and an unused fourth, worked on at once
// (the compiler's vector types: one register on any processor that has
// them, four scalars on one that has not; every lane rounds as a float
// does).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

struct SunEntry {
    Float4 lux;      // the Sun's illuminance times its colour, per channel
    Float4 glint;    // the glint, linear 0..65535 per channel
    float total;     // the Sun's illuminance
    float gain;      // the display mapping's gain of it alone (GainAt)
    float lights;    // the lights' share
    bool plain;      // the Sun 45 degrees or more up: the day picture as it is, but for the glint
};

struct SunTable {
    float sinLow, stepsPerSin;
    SunEntry entry[SunSteps];
};

// Entries first .. first + count - 1.
void FillSunEntries(void* context, int first, int count) {
    SunTable* t = static_cast<SunTable*>(context);
    const double low = std::sin(LowestAltitude * DegreesToRadians);
    for (int i = first; i < first + count; ++i) {
        const double s = low + (i + 0.5) * (1 - low) / SunSteps;
        const double altitude = std::asin(s) * RadiansToDegrees;
        const Sunlight light = SunlightAt(altitude);
        SunEntry& e = t->entry[i];
        e.plain = altitude >= 45 && light.brightness == 1;
        e.total = float(light.lux);
        e.lux = Float4{0, 0, 0, 0};
        e.glint = Float4{0, 0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            e.lux[c] = float(light.lux * light.colour[c]);
            e.glint[c] = float(65535 * light.glint * light.colour[c]);
        }
        e.lights = float(light.lights);
    }
}

// Made in bands on the worker threads: each entry is some microseconds of
// the curves' arithmetic.
SunTable* MakeSunTable() {
    auto* t = new SunTable;
    const double low = std::sin(LowestAltitude * DegreesToRadians);
    t->sinLow = float(low);
    t->stepsPerSin = float(SunSteps / (1 - low));
    RunInBands(SunSteps, 64LL * SunSteps, FillSunEntries, t);
    return t;
}

void SetSunGains(SunTable* t);  // below, once the gains are at hand

const SunTable& Suns() {
    static const SunTable* table = [] {
        SunTable* t = MakeSunTable();
        SetSunGains(t);
        return t;
    }();
    return *table;
}

inline const SunEntry& SunAt(const SunTable& t, float s) {
    int i = int((s - t.sinLow) * t.stepsPerSin);
    i = i < 0 ? 0 : i >= SunSteps ? SunSteps - 1 : i;
    return t.entry[i];
}

// The display mapping's gain (share / lux) by the illuminance's float bits:
// 256 steps an octave from GainLowest lux up.
constexpr float GainLowest = 1.0f / 4096;  // lux; below it nothing shows
constexpr int GainShift = 15;
constexpr int GainOctaves = 32;
constexpr int GainSteps = GainOctaves << (23 - GainShift);

uint32_t BitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float FloatOf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

struct GainTable {
    uint32_t first;  // the bits of GainLowest, shifted
    float gain[GainSteps];
};

GainTable* MakeGainTable() {
    auto* t = new GainTable;
    t->first = BitsOf(GainLowest) >> GainShift;
    for (int i = 0; i < GainSteps; ++i) {
        // The step's middle.
        const float lux = FloatOf(((t->first + uint32_t(i)) << GainShift) + (1u << (GainShift - 1)));
        t->gain[i] = float(DisplayedShare(lux) / lux);
    }
    return t;
}

const GainTable& Gains() {
    static const GainTable* table = MakeGainTable();
    return *table;
}

inline float GainAt(const GainTable& t, float lux) {
    const int i = int(BitsOf(lux) >> GainShift) - int(t.first);
    return i < 0 ? 0.0f : t.gain[i < GainSteps ? i : GainSteps - 1];
}

void SetSunGains(SunTable* t) {
    for (SunEntry& e : t->entry) e.gain = GainAt(Gains(), e.total);
}

// By a byte: the lights' emitted light per channel, 0..65535; and the day
// picture's linear light (0..65535) of a red, green or blue byte, in that
// channel's lane and 0 in the others, so that a pixel's three add up to its
// colour.
struct ByteTables {
    Float4 light[256];
    Float4 albedo[3][256];
};

ByteTables* MakeByteTables() {
    auto* t = new ByteTables;
    const LinearLightTables& linear = LinearLight();
    for (int v = 0; v < 256; ++v) {
        const double l = linear.fromSrgb[v] / 65535.0;
        const double shown = 1 - std::exp(-LightsGain * l), mix = std::sqrt(l);
        t->light[v] = Float4{0, 0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            t->light[v][c] = float(65535 * shown * (DimLights[c] + (BrightLights[c] - DimLights[c]) * mix));
            t->albedo[c][v] = Float4{0, 0, 0, 0};
            t->albedo[c][v][c] = float(linear.fromSrgb[v]);
        }
    }
    return t;
}

const ByteTables& Bytes() {
    static const ByteTables* table = MakeByteTables();
    return *table;
}

// ---------------------------------------------------------------------------
// The geometry of one frame.

struct Geometry {
    int width, height;
    double sinDeclination, cosDeclination;
    double moonSinDeclination, moonCosDeclination;
    double rowStep, columnStep;       // radians per row and per column
    std::vector<float> cosHour;       // per column: cos of the Sun's hour angle
    std::vector<float> sinHour;
    std::vector<float> moonCosHour;   // per column: cos of the Moon's
};

void MakeGeometry(int width, int height, const RealisticSky& sky, double centre, Geometry* g) {
    g->width = width;
    g->height = height;
    g->sinDeclination = std::sin(sky.sunLatitude * DegreesToRadians);
    g->cosDeclination = std::cos(sky.sunLatitude * DegreesToRadians);
    g->moonSinDeclination = std::sin(sky.moonLatitude * DegreesToRadians);
    g->moonCosDeclination = std::cos(sky.moonLatitude * DegreesToRadians);
    g->rowStep = 180.0 / height * DegreesToRadians;
    g->columnStep = 360.0 / width * DegreesToRadians;
    g->cosHour.resize(size_t(width));
    g->sinHour.resize(size_t(width));
    g->moonCosHour.resize(size_t(width));
    // Column x is centred on longitude centre - 180 + (x + 1/2) * 360 / width.
    for (int x = 0; x < width; ++x) {
        const double longitude = centre - 180.0 + (x + 0.5) * 360.0 / width;
        const double hour = (longitude - sky.sunLongitude) * DegreesToRadians;
        g->cosHour[size_t(x)] = float(std::cos(hour));
        g->sinHour[size_t(x)] = float(std::sin(hour));
        g->moonCosHour[size_t(x)] = float(std::cos((longitude - sky.moonLongitude) * DegreesToRadians));
    }
}

// Row y's terms: sin alt = a + b cos H, the Moon's ma + mb cos H'; the
// latitude's sine and cosine too.
struct RowTerms {
    float a, b, ma, mb;
    double sinLatitude, cosLatitude;
};

RowTerms TermsOf(const Geometry& g, int y) {
    const double latitude = 0.25 * TwoPi - (y + 0.5) * g.rowStep;
    RowTerms r;
    r.sinLatitude = std::sin(latitude);
    r.cosLatitude = std::cos(latitude);
    r.a = float(r.sinLatitude * g.sinDeclination);
    r.b = float(r.cosLatitude * g.cosDeclination);
    r.ma = float(r.sinLatitude * g.moonSinDeclination);
    r.mb = float(r.cosLatitude * g.moonCosDeclination);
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
constexpr float LineColour[3] = {52000, 46000, 30000};
constexpr float LineOpacity = 0.55f;

struct ShadeJob {
    const Geometry* geometry;
    const uint32_t* picture;
    const uint8_t* water;
    float moonLux;
    int lines;
    float lineSin[4];
    float nightSin;  // below it the Sun gives no light that shows, and the lights are full
    uint32_t* out;
    ptrdiff_t stride;
    const CloudShading* clouds;  // null: none
};

// A job's geometry, sky and lines; its pictures and output are the caller's.
void MakeShadeJob(const Geometry* g, const RealisticSky& sky, int lines, ShadeJob* job) {
    *job = ShadeJob{g, nullptr, nullptr, float(std::max(0.0, sky.moonLux)), lines, {}, 0, nullptr, 0};
    for (int k = 0; k < 4; ++k) job->lineSin[k] = float(std::sin(LineAltitudes[k] * DegreesToRadians));
    // Below the limit nothing of the Sun's light shows and the lights are full.
    job->nightSin = float(std::sin(-19.0 * DegreesToRadians));
}

// The linear light of a pixel (0..65535 a channel) to 0x00RRGGBB: 8-bit
// sRGB through the table, the dither d added to sRGB times 256 before the
// cut (the table's largest, 65280, and the largest d, 254, stay below 256
// times 256, so nothing overflows).
inline uint32_t ToPixel(const LinearLightTables& linear, Float4 l, unsigned d) {
    // The table's entry, cut to its end: the light is never below 0, and
    // what converts to no number (above 2^31) is cut too.
    const Int4 e = __builtin_convertvector(l * 0.25f, Int4);
    const uint32_t r = std::min(uint32_t(e[0]), 16383u), g = std::min(uint32_t(e[1]), 16383u),
                   b = std::min(uint32_t(e[2]), 16383u);
    return (linear.toSrgb256[r] + d) >> 8 << 16 | (linear.toSrgb256[g] + d) >> 8 << 8 | (linear.toSrgb256[b] + d) >> 8;
}

// Where a shaded row goes: 0x00RRGGBB words, one a map column; or three
// bytes, red, green, blue, map column x at bytes + 3 (x + shift).
struct WordsOut {
    uint32_t* __restrict words;
    void Put(int x, uint32_t pixel) const { words[x] = pixel; }
};

struct BytesOut {
    uint8_t* __restrict bytes;
    int shift;
    void Put(int x, uint32_t pixel) const {
        uint8_t* p = bytes + 3 * ptrdiff_t(x + shift);
        p[0] = uint8_t(pixel >> 16);
        p[1] = uint8_t(pixel >> 8);
        p[2] = uint8_t(pixel);
    }
};

// Map row y, columns from .. to - 1, from its pictures' rows to out.
template <typename Out>
void ShadeRow(const ShadeJob& job, int y, const uint32_t* __restrict picture, const uint8_t* __restrict water,
              int from, int to, Out out) {
    const Geometry& g = *job.geometry;
    const SunTable& suns = Suns();
    const GainTable& gains = Gains();
    const ByteTables& bytes = Bytes();
    const LinearLightTables& linear = LinearLight();
    const float* __restrict cosHour = g.cosHour.data();
    const float* __restrict sinHour = g.sinHour.data();
    const float* __restrict moonCosHour = g.moonCosHour.data();
    const float moonLux = job.moonLux;
    const Float4 moonLight = Float4{float(MoonColour[0]), float(MoonColour[1]), float(MoonColour[2]), 0} * moonLux;
    const Float4 lineColour = {LineColour[0], LineColour[1], LineColour[2], 0};
    const RowTerms r = TermsOf(g, y);
    const uint8_t* dither = Bayer[y & 7];
    // The change of sin alt from one pixel to the next, across and down,
    // and a bound on its size over the row: a line reaches that far past
    // the limit it marks.
    const float acrossScale = float(-double(r.b) * g.columnStep);
    const float downA = float(-r.cosLatitude * g.sinDeclination * g.rowStep);
    const float downB = float(r.sinLatitude * g.cosDeclination * g.rowStep);
    const float margin = job.lines ? std::fabs(acrossScale) + std::fabs(downA) + std::fabs(downB) : 0.0f;
    const bool moonless = moonLux <= 0 || r.ma + r.mb <= 0;
    const uint8_t* __restrict cloudRow = job.clouds ? job.clouds->picture + size_t(y) * size_t(g.width) : nullptr;
    for (int x = from; x < to; ++x) {
        const uint32_t p = picture[x];
        const float s = r.a + r.b * cosHour[x];
        const float moonSin = moonless ? 0.0f : std::max(0.0f, r.ma + r.mb * moonCosHour[x]);
        const float cloud = cloudRow ? job.clouds->cover[cloudRow[x]] : 0.0f;
        float cover = 0;
        if (job.lines && s < job.lineSin[0] + margin && s > job.lineSin[3] - margin) {
            const float dx = acrossScale * sinHour[x];
            const float dy = downA + downB * cosHour[x];
            const float gradient = std::sqrt(dx * dx + dy * dy);
            if (gradient > 0) {
                for (float limit : job.lineSin) cover = std::max(cover, 1.0f - std::fabs(s - limit) / gradient);
            }
            cover *= LineOpacity;
        }
        Float4 v;
        if (s <= job.nightSin && moonSin <= 0) {
            // Night without the Moon: the lights alone, and where there are
            // none (most of the night) black.
            if ((p >> 24) == 0 && cover <= 0 && cloud <= 0) {
                out.Put(x, 0);
                continue;
            }
            v = bytes.light[p >> 24];
        } else {
            const SunEntry& sun = SunAt(suns, s);
            const float open = sun.glint[1] > 0 ? linear.fromSrgb[water[x]] * (1.0f / 65535) : 0.0f;
            if (sun.plain && cover <= 0 && cloud <= 0 && open * sun.glint[1] < 0.5f) {
                // The day picture as it is: no light of the Moon that
                // shows, no lights, no glint to speak of.
                out.Put(x, p & 0x00FFFFFFu);
                continue;
            }
            const Float4 albedo =
                bytes.albedo[0][(p >> 16) & 0xFF] + bytes.albedo[1][(p >> 8) & 0xFF] + bytes.albedo[2][p & 0xFF];
            // The terms that are 0 (no Moon up, no lights, no water) are
            // left out: adding a 0 changes nothing.
            if (moonSin > 0) {
                v = albedo * GainAt(gains, sun.total + moonSin * moonLux) * (sun.lux + moonSin * moonLight);
            } else {
                v = albedo * sun.gain * sun.lux;
            }
            if ((p >> 24) != 0) v += sun.lights * bytes.light[p >> 24];
            if (open > 0) v += open * sun.glint;
        }
        if (cloud > 0) v = CloudOver(*job.clouds, v, cloud, s, moonSin);
        if (cover > 0) v += (lineColour - v) * cover;
        out.Put(x, ToPixel(linear, v, 4u * dither[x & 7] + 2));
    }
}

void ShadeRows(void* context, int first, int count) {
    const ShadeJob& job = *static_cast<const ShadeJob*>(context);
    const int width = job.geometry->width;
    for (int y = first; y < first + count; ++y)
        ShadeRow(job, y, job.picture + size_t(y) * size_t(width), job.water + size_t(y) * size_t(width), 0, width,
                 WordsOut{job.out + ptrdiff_t(y) * job.stride});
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

// SunlightAt - the Sun's light on level ground at an altitude, and what the
// frame shows of it.
//
// Given:
//    altitude  the Sun's centre's altitude, degrees, without refraction
//              (-0.833 is sunrise: the upper limb on the refracted horizon)
//
// Returned (function value):
//    lux         the direct light (SolarLux sin alt, through GreenDepth
//                over Kasten and Young's air mass) and the skylight (a
//                monotone curve through LIGHTING.md's figures)
//    brightness  DisplayedShare(lux): 1 from 45 degrees up, about half at
//                2.5 degrees, a tenth at -3, 0.03 at the end of civil
//                twilight, 0 after astronomical twilight
//    colour      the light's tint, luminance 1: neutral from 45 degrees
//                up; below, reddened as direct light is over the air path's
//                excess on the 45-degree one (Rayleigh's depths), the
//                skylight by SkyReddening as much; the reddening fades out
//                between the horizon and SkyReddeningEnd (-3 degrees)
//    lights      0 down to -2 degrees, rising smoothly to 1 at -11
//    glint       GlintPeak exp(-tan^2(z/2) / SeaSlopeSquare) times the
//                brightness, z the Sun's zenith distance: 0 with the Sun
//                down
//
// Notes:
//    1. Every field but colour is monotone in the altitude (glint only
//       above the horizon).
Sunlight SunlightAt(double altitude) {
    Sunlight light{};
    altitude = std::clamp(altitude, -90.0, 90.0);
    const double sky = std::pow(10.0, MonotoneCubic(SkyAltitude, SkyLogLux, SkyKnots, altitude));
    double direct = 0;
    const double air = AirMass(std::max(altitude, 0.0)), air45 = AirMass(45.0);
    if (altitude > 0) direct = SolarLux * std::sin(altitude * DegreesToRadians) * std::exp(-GreenDepth * air);
    light.lux = direct + sky;
    light.brightness = DisplayedShare(light.lux);
    // The air path beyond the 45-degree one, fading out below the horizon
    // by SkyReddeningEnd: with the Sun gone the ground is lit by the whole
    // sky, whose blue outweighs the glow on the Sun's side (twilight's light
    // is no warmer than the day's), so the snow and ice of a twilight do not
    // turn orange.
    double path = std::max(0.0, air - air45);
    if (altitude < 0) path *= Smooth(1 + altitude / -SkyReddeningEnd);
    double colour[3];
    for (int c = 0; c < 3; ++c)
        colour[c] = (direct * std::exp(-DepthExcess[c] * path) + sky * std::exp(-SkyReddening * DepthExcess[c] * path)) /
                    light.lux;
    const double luminance = Luminance(colour);
    for (int c = 0; c < 3; ++c) light.colour[c] = colour[c] / luminance;
    light.lights = Smooth((LightsStart - altitude) / (LightsStart - LightsFull));
    if (altitude > 0) {
        const double half = 0.5 * (90 - altitude) * DegreesToRadians;
        const double slope = std::tan(half);
        light.glint = GlintPeak * std::exp(-slope * slope / SeaSlopeSquare) * light.brightness;
    }
    return light;
}

// DisplayedShare - what the frame shows of an illuminance.
//
// Given:
//    lux  illuminance on level ground
//
// Returned (function value):
//         the day picture's displayed share, linear light: a monotone
//         curve over log10 lux through ShowLogLux and ShowShare, 0 below
//         5e-4 lux, 1 from about 83,000 lux (the Sun 45 degrees up) on
double DisplayedShare(double lux) {
    if (!(lux > 0)) return 0.0;
    return std::clamp(MonotoneCubic(ShowLogLux, ShowShare, ShowKnots, std::log10(lux)), 0.0, 1.0);
}

// MoonZenithLux - the Moon's light with it in the zenith.
//
// Given:
//    phase  MoonPhase: 0 new Moon, 0.5 full, 1 new again
//
// Returned (function value):
//           lux on level ground: 0.27 at full Moon, times 10^(-0.4 dm)
//           with dm = 0.026 |a| + 4e-9 a^4 the magnitude's growth with the
//           phase angle a = |180 - 360 phase| degrees (a tenth at a quarter)
double MoonZenithLux(double phase) {
    const double a = std::fabs(180.0 - 360.0 * (phase - std::floor(phase)));
    return 0.27 * std::pow(10.0, -0.4 * (0.026 * a + 4e-9 * a * a * a * a));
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

// RealisticSkyAt - the Sun and the Moon of a Julian date.
//
// Given:
//    julianDate  UT
//
// Returned:
//    sky         the sub-solar point (SubSolarPoint), the sub-lunar point
//                (MoonPosition, EclipticToEquatorial, the sidereal time)
//                and MoonZenithLux of MoonPhase
void RealisticSkyAt(double julianDate, RealisticSky* sky) {
    SubSolarPoint(julianDate, &sky->sunLatitude, &sky->sunLongitude);
    double longitude, latitude, distance, rightAscension, declination;
    MoonPosition(julianDate, &longitude, &latitude, &distance);
    EclipticToEquatorial(julianDate, longitude, latitude, &rightAscension, &declination);
    sky->moonLatitude = declination;
    sky->moonLongitude = MapLongitude(rightAscension, GreenwichSiderealTime(julianDate)) - 180.0;
    double illuminated, age, moonDistance, moonDiameter, sunDistance, sunDiameter;
    const double phase =
        MoonPhase(julianDate, &illuminated, &age, &moonDistance, &moonDiameter, &sunDistance, &sunDiameter);
    sky->moonLux = MoonZenithLux(phase);
}

// ShadeRealisticMap - a map lit from its pictures for a sky.
//
// Given:
//    picture        width by height pixels, rows top first and packed,
//                   0xLLRRGGBB: the day picture and the lights (as
//                   RealisticDay)
//    water          width by height bytes, the share of open water
//                   (sRGB-coded, as RealisticWater)
//    sky            the sub-solar and sub-lunar points, the Moon's light
//    centre         the map's central meridian, degrees east
//    lines          not 0: the twilight limits drawn as lines
//
// Returned:
//    out            map row y at out + y * outStride (pixels; a
//                   negative stride for a bottom-up picture), 0x00RRGGBB
//
// Notes:
//    1. Pixel (x, y) stands for latitude 90 - (y + 1/2) 180 / height and
//       longitude centre - 180 + (x + 1/2) 360 / width. In linear light
//       it is the day picture times the light of the Sun (SunlightAt)
//       and of the Moon (moonLux times the sine of its altitude there,
//       tinted MoonColour) through DisplayedShare of their sum, plus the
//       glint times the water's share, plus the lights' emitted light
//       times their share; dithered back to sRGB. Rows are shared among
//       threads; the result does not depend on how.
void ShadeRealisticMap(const uint32_t* picture, const uint8_t* water, int width, int height,
                       const RealisticSky& sky, double centre, int lines, uint32_t* out, ptrdiff_t outStride) {
    if (picture == nullptr || water == nullptr || out == nullptr || width <= 0 || height <= 0) return;
    Geometry g;
    MakeGeometry(width, height, sky, centre, &g);
    ShadeJob job;
    MakeShadeJob(&g, sky, lines, &job);
    job.picture = picture;
    job.water = water;
    job.out = out;
    job.stride = outStride;
    RunInBands(height, (long long)width * height, ShadeRows, &job);
}

namespace {

// The clouds of a frame (mapdata/cloud_map, display/cloud_light): null
// when there are none to show.
const CloudShading* FrameClouds(int width, int height, double centre, double julianDate, const RealisticSky& sky,
                                CloudShading* shading) {
    float fade = 0;
    const uint8_t* picture = PrepareCloudPicture(width, height, centre, julianDate, &fade);
    if (picture == nullptr) return nullptr;
    MakeCloudShading(picture, fade, sky.moonLux, shading);
    return shading;
}

// A map shaded in bands straight from its pictures' sources into a frame of
// three-byte pixels: each band decodes and filters its own rows and shades
// each row as it is made.
struct PixelsJob {
    const RealisticSources* sources;
    const ShadeJob* shade;
    uint8_t* pixels;
    size_t stride;
    int frameWidth;
    plat::Rect map;             // in the frame
    int firstRow, lastRow;      // the map rows inside the frame, last excluded
    int bandRows;
    std::atomic<bool> failed;
};

void ShadePixelBands(void* context, int first, int count) {
    PixelsJob& job = *static_cast<PixelsJob*>(context);
    const int from = job.firstRow + first * job.bandRows;
    const int to = std::min(job.lastRow, job.firstRow + (first + count) * job.bandRows);
    if (from >= to || job.failed) return;
    const int width = job.map.right - job.map.left;
    const int left = std::max(0, job.map.left), right = std::min(job.frameWidth, job.map.right);
    std::vector<uint32_t> day;
    std::vector<uint8_t> water;
    try {
        day.resize(size_t(width));
        water.resize(size_t(width));
    } catch (const std::bad_alloc&) {
        job.failed = true;
        return;
    }
    RealisticRows* rows = OpenRealisticRows(job.sources, from, to - from);
    if (rows == nullptr) {
        job.failed = true;
        return;
    }
    for (int y = from; y < to; ++y) {
        if (!ReadRealisticRow(rows, y, day.data(), water.data())) {
            job.failed = true;
            break;
        }
        // The map's columns inside the frame, straight into its row.
        ShadeRow(*job.shade, y, day.data(), water.data(), left - job.map.left, right - job.map.left,
                 BytesOut{job.pixels + size_t(job.map.top + y) * job.stride, job.map.left});
    }
    CloseRealisticRows(rows);
}

// The window's client area but the map, cleared while the map is shaded.
struct Surround {
    plat::Surface surface;
    plat::Rect client, map;
};

void ClearAround(void* context) {
    const Surround& s = *static_cast<const Surround*>(context);
    const plat::Rect& c = s.client;
    const int top = std::clamp(s.map.top, c.top, c.bottom), bottom = std::clamp(s.map.bottom, top, c.bottom);
    const int left = std::clamp(s.map.left, c.left, c.right), right = std::clamp(s.map.right, left, c.right);
    const plat::Rect parts[4] = {{c.left, c.top, c.right, top},
                                 {c.left, bottom, c.right, c.bottom},
                                 {c.left, top, left, bottom},
                                 {right, top, c.right, bottom}};
    for (const plat::Rect& r : parts)
        if (r.right > r.left && r.bottom > r.top)
            plat::FillRect(s.surface, &r, plat::GetStockObject(plat::BLACK_BRUSH));
}

// The map shaded and drawn where it meets visible; with clear, the client
// area clear gives cleared around the map meanwhile. False, with nothing
// drawn or cleared, when the pictures or the buffer cannot be had.
bool DrawMap(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible, double julianDate,
             double centre, bool lines, bool clouds, const plat::Rect* clear) {
    const int width = map->right - map->left, height = map->bottom - map->top;
    if (width <= 0 || height <= 0) {
        if (clear != nullptr) plat::FillRect(surface, clear, plat::GetStockObject(plat::BLACK_BRUSH));
        return true;  // no pixels to draw
    }
    centre = std::clamp(centre, -180.0, 180.0);
    if (!PrepareRealisticPictures(width, height, centre) ||
        !EnsureMapPixels(size_t(width) * size_t(height))) {
        FreeMapPixels();
        return false;
    }
    RealisticSky sky{};
    RealisticSkyAt(julianDate, &sky);
    Geometry g;
    MakeGeometry(width, height, sky, centre, &g);
    ShadeJob job;
    MakeShadeJob(&g, sky, lines ? 1 : 0, &job);
    CloudShading cloudShading;
    if (clouds) job.clouds = FrameClouds(width, height, centre, julianDate, sky, &cloudShading);
    job.picture = RealisticDay;
    job.water = RealisticWater;
    // The buffer is a bottom-up picture: map row y is stored row height-1-y.
    job.out = MapPixels + size_t(height - 1) * size_t(width);
    job.stride = -ptrdiff_t(width);
    Surround around{surface, clear != nullptr ? *clear : plat::Rect{}, *map};
    RunInBands(height, (long long)width * height, ShadeRows, &job, clear != nullptr ? ClearAround : nullptr,
               &around);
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

// DrawRealisticMapPixels - the realistic map shaded straight from its
// pictures' sources into a frame of three-byte pixels.
//
// Given:
//    pixels         the frame: pixel (x, y) red, green, blue at pixels +
//                   y stride + 3 x, rows top first
//    width, height  the frame, pixels
//    map            the map's rectangle in the frame (right and bottom
//                   excluded), which may reach past it
//    julianDate     UT
//    centre         the map's central meridian, degrees east (cut to
//                   -180..180)
//    lines          thin lines at the twilights' limits
//
// Returned (function value):
//                   false when a picture is missing or damaged or memory
//                   cannot be had (the frame may then be part drawn)
//
// Notes:
//    1. The pixels of DrawRealisticMapPart for the same map and lines, where the map meets the frame; the rest of the
//       frame is left as it is. Nothing is kept: the pictures are made a
//       band of rows at a time (OpenRealisticRows), the bands shaded side
//       by side as they are made, and only the rows inside the frame are
//       made. RealisticMapPixels is not changed.
bool DrawRealisticMapPixels(uint8_t* pixels, size_t stride, int width, int height, const plat::Rect* map,
                            double julianDate, double centre, bool lines, bool clouds) {
    const int mw = map->right - map->left, mh = map->bottom - map->top;
    if (pixels == nullptr || width <= 0 || height <= 0 || mw <= 0 || mh <= 0) return false;
    centre = std::clamp(centre, -180.0, 180.0);
    const int firstRow = std::max(0, -map->top), lastRow = std::min(mh, height - map->top);
    if (firstRow >= lastRow || map->right <= 0 || map->left >= width) return true;  // nothing inside
    RealisticSources* sources = MakeRealisticSources(mw, mh, centre);
    if (sources == nullptr) return false;
    bool ok = false;
    try {
        RealisticSky sky{};
        RealisticSkyAt(julianDate, &sky);
        Geometry g;
        MakeGeometry(mw, mh, sky, centre, &g);
        ShadeJob shade;
        MakeShadeJob(&g, sky, lines ? 1 : 0, &shade);
        CloudShading cloudShading;
        if (clouds) shade.clouds = FrameClouds(mw, mh, centre, julianDate, sky, &cloudShading);
        // Bands of rows, two a thread: each decodes the few source rows
        // either side of its own that its filters and the chroma need.
        const int rows = lastRow - firstRow;
        const int bandRows = std::max(64, (rows + 2 * BandThreads() - 1) / (2 * BandThreads()));
        PixelsJob job{sources, &shade, pixels, stride, width, *map, firstRow, lastRow, bandRows, {false}};
        const int bands = (rows + bandRows - 1) / bandRows;
        // Each row costs a decode and the filters as well as its shading.
        RunInBands(bands, 4LL * mw * rows, ShadePixelBands, &job);
        ok = !job.failed;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    FreeRealisticSources(sources);
    return ok;
}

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
                                SaverOptions.twilightLines, SaverOptions.clouds);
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
                          double julianDate, double centre, bool lines, bool clouds) {
    try {
        return DrawMap(surface, map, visible, julianDate, centre, lines, clouds, nullptr);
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
//       does, draws the map (DrawRealisticMap) and the status line. The
//       window around the map is cleared while the map is shaded (the map
//       covers the rest). Without the pictures (a damaged resource, no
//       memory) the window is cleared and the classic frame drawn instead.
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
    bool drawn = false;
    try {
        drawn = DrawMap(surface, map, nullptr, FrameJulianDate, SaverOptions.centreLongitude,
                        SaverOptions.twilightLines, SaverOptions.clouds, &client);
    } catch (const std::bad_alloc&) {
        FreeMapPixels();
    }
    if (!drawn) {
        // The pictures cannot be had: the classic picture stands in.
        plat::FillRect(surface, &client, plat::GetStockObject(plat::BLACK_BRUSH));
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
    ReleaseCloudPicture();
}

void ResetRealisticFrameState() {
    ReleaseRealisticFrame();
    MapPlace = plat::Rect{0, 0, 0, 0};
}
