// realistic_frame.h - the frame in realistic style: every map pixel lit in
// linear light by the Sun and the Moon as they stand over it: the day
// picture under the light on the ground, the Sun's glint on the water, the
// city lights as the sky darkens, and optionally thin lines at the
// twilights' limits.
#ifndef TERRALUME_DISPLAY_REALISTIC_FRAME_H
#define TERRALUME_DISPLAY_REALISTIC_FRAME_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Solar altitudes (degrees) of the limits: the upper limb on the horizon,
// and the ends of civil, nautical and astronomical twilight.
constexpr double SunriseAltitude = -0.833;
constexpr double CivilTwilightEnd = -6.0;
constexpr double NauticalTwilightEnd = -12.0;
constexpr double AstronomicalTwilightEnd = -18.0;

// The light on level ground from the Sun at an altitude, and what the
// frame shows of it.
struct Sunlight {
    double lux;         // the illuminance, direct light and skylight
    double brightness;  // the day picture's displayed share, linear light: 1 with the Sun 45 degrees up
    double colour[3];   // red, green and blue factors of that light (luminance 1)
    double lights;      // the city lights' share shown: 0 by day, 1 after nautical twilight
    double glint;       // the Sun's glint on open water, linear light (0..1) added, white
};

// The Sun's light at an altitude (degrees, of its centre, without refraction).
Sunlight SunlightAt(double altitude);

// What the frame shows of an illuminance (lux): the day picture's displayed
// share, linear light, 0 (none) .. 1 (the Sun 45 degrees or more up).
double DisplayedShare(double lux);

// The Moon's light on level ground with it in the zenith, lux, at a phase
// (0 new Moon .. 0.5 full .. 1).
double MoonZenithLux(double phase);

// The Sun and the Moon of a frame.
struct RealisticSky {
    double sunLatitude, sunLongitude;    // the sub-solar point, degrees (east)
    double moonLatitude, moonLongitude;  // the sub-lunar point
    double moonLux;                      // MoonZenithLux of the Moon's phase
};

// The sky of a Julian date.
void RealisticSkyAt(double julianDate, RealisticSky* sky);

// The sub-solar point of a Julian date.
void SubSolarPoint(double julianDate, double* latitude, double* longitude);

// Shades a map from its pictures for a sky.
void ShadeRealisticMap(const uint32_t* picture, const uint8_t* water, int width, int height,
                       const RealisticSky& sky, double centre, int lines, uint32_t* out, ptrdiff_t outStride);

// Draws the whole frame in realistic style for the current UTC time.
void DrawRealisticFrame(plat::Window window, const plat::Rect* map, plat::Surface surface);

// Draws the realistic map alone for a Julian date, at the saver window's
// central meridian and with its twilight lines (lines at -0.833, -6, -12 and
// -18 degrees) as its options say.
bool DrawRealisticMap(plat::Surface surface, const plat::Rect* map, double julianDate);

// Draws a part of the realistic map for a Julian date and a central meridian,
// with the clouds of the cloud map (mapdata/cloud_map) when asked.
bool DrawRealisticMapPart(plat::Surface surface, const plat::Rect* map, const plat::Rect* visible,
                          double julianDate, double centre, bool lines, bool clouds = false);

// Shades the realistic map straight from its pictures' sources into a frame
// of three-byte pixels (red, green, blue), keeping nothing.
bool DrawRealisticMapPixels(uint8_t* pixels, size_t stride, int width, int height, const plat::Rect* map,
                            double julianDate, double centre, bool lines, bool clouds = false);

// The pixels of the realistic map last drawn and its place, or null.
const uint32_t* RealisticMapPixels(plat::Rect* place);

// Frees the map's pixels and the pictures.
void ReleaseRealisticFrame();

// Tests only: back to the state at process start, freeing everything.
void ResetRealisticFrameState();

#endif
