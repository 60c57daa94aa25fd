// cloud_light.h - the clouds of the realistic style lit by the Sun and the
// Moon: what a cloud over a map pixel sends back, and how it lies over the
// ground's light there.
//
// A cloud is white (CloudAlbedo) by day and darkens with the Sun's altitude
// as the ground does, but it stands high: it sees the Sun CloudLift degrees
// longer, so at twilight it stays lit after the ground below has gone dark
// (direct sunlight until the Sun is about 3 degrees down). At night it is
// dark grey, lit faintly by the Moon where the Moon lights the ground. It
// hides what lies below it in proportion to its cover, the city lights
// among it.
#ifndef TERRALUME_DISPLAY_CLOUD_LIGHT_H
#define TERRALUME_DISPLAY_CLOUD_LIGHT_H

#include <cstdint>

// The share of the light a thick cloud sends back (linear), the degrees the
// Sun stays up for it after it has set for the ground, and the dark grey of
// a cloud at night without the Moon (linear light).
constexpr double CloudAlbedo = 0.9;
constexpr double CloudLift = 3.0;
constexpr double CloudNightGrey = 0.006;

// Four floats a pixel: red, green, blue and an unused fourth, linear light
// 0..65535 (the realistic frame's own vectors).
typedef float CloudLight4 __attribute__((vector_size(16)));

// What the shading of one frame needs of its clouds.
struct CloudShading {
    const uint8_t* picture;   // the cover at the map's size, a byte a pixel (sRGB-coded), or null
    float cover[256];         // a cover byte's share hidden, the map's fade included
    float sinLow, stepsPerSin;
    const CloudLight4* sun;   // the clouds' light by the Sun's sin alt at the ground
    CloudLight4 moon[65];     // the Moon's light on them by its sin alt, 64 steps, the night grey included
};

// The shading of a frame's clouds: the picture (PrepareCloudPicture), its
// fade, and the Moon's light in the zenith (lux).
void MakeCloudShading(const uint8_t* picture, float fade, double moonLux, CloudShading* shading);

// The cloud's light over a pixel: the ground's light (linear, 0..65535 a
// channel) under a cover share, with the Sun's and the Moon's sin alt there.
inline CloudLight4 CloudOver(const CloudShading& c, CloudLight4 ground, float cover, float sunSin, float moonSin) {
    int i = int((sunSin - c.sinLow) * c.stepsPerSin);
    i = i < 0 ? 0 : i > 2047 ? 2047 : i;
    int m = int(moonSin * 64.0f);
    m = m < 0 ? 0 : m > 64 ? 64 : m;
    return ground + (c.sun[i] + c.moon[m] - ground) * cover;
}

// The clouds' light by the Sun's altitude (degrees, at the ground below),
// linear 0..1 per channel, without the Moon.
void CloudSunlightAt(double altitude, double colour[3]);

#endif
