// cloud_light.cpp - the clouds' light: a table over the sin of the Sun's
// altitude at the ground (made once, in bands on the workers), and the
// Moon's light on them for each frame.
#include "display/cloud_light.h"

#include <algorithm>
#include <cmath>

#include "display/realistic_frame.h"
#include "ephemeris/angles.h"
#include "mapdata/bands.h"
#include "mapdata/realistic_pictures.h"

namespace {

constexpr int CloudSteps = 2048;          // CloudOver's table, by sin alt
constexpr double LowestAltitude = -20.0;  // below it the table's first entry
// The Moon's light, a little blue as night vision sees it (luminance 1), as on the ground.
constexpr double MoonTint[3] = {0.86, 1.0, 1.22};

struct SunTable {
    float sinLow, stepsPerSin;
    CloudLight4 entry[CloudSteps];
};

void FillEntries(void* context, int first, int count) {
    SunTable* t = static_cast<SunTable*>(context);
    const double low = std::sin(LowestAltitude * DegreesToRadians);
    for (int i = first; i < first + count; ++i) {
        const double s = low + (i + 0.5) * (1 - low) / CloudSteps;
        double colour[3];
        CloudSunlightAt(std::asin(s) * RadiansToDegrees, colour);
        t->entry[i] = CloudLight4{float(65535 * colour[0]), float(65535 * colour[1]), float(65535 * colour[2]), 0};
    }
}

const SunTable& Suns() {
    static const SunTable* table = [] {
        auto* t = new SunTable;
        const double low = std::sin(LowestAltitude * DegreesToRadians);
        t->sinLow = float(low);
        t->stepsPerSin = float(CloudSteps / (1 - low));
        RunInBands(CloudSteps, 64LL * CloudSteps, FillEntries, t);
        return t;
    }();
    return *table;
}

}  // namespace

// CloudSunlightAt - the light a thick cloud sends back by the Sun.
//
// Given:
//    altitude  the Sun's altitude at the ground below, degrees
//
// Returned:
//    colour    linear light per channel, 0..1: CloudAlbedo times the
//              displayed share and tint of SunlightAt at altitude +
//              CloudLift (the cloud's height shows it the Sun longer),
//              so white by day and reddened at a low Sun
void CloudSunlightAt(double altitude, double colour[3]) {
    const Sunlight light = SunlightAt(std::min(90.0, altitude + CloudLift));
    for (int c = 0; c < 3; ++c) colour[c] = std::min(1.0, CloudAlbedo * light.brightness * light.colour[c]);
}

// MakeCloudShading - what a frame's shading needs of its clouds.
//
// Given:
//    picture  the cover at the map's size (null: no clouds)
//    fade     the share of the clouds shown (CloudFade), 0..1
//    moonLux  the Moon's light in the zenith, lux (MoonZenithLux)
//
// Returned:
//    shading  the cover table, the Sun's table, and the Moon's light on
//             the clouds in 64 steps of its sin alt: CloudAlbedo times
//             DisplayedShare of its light there, tinted, never below
//             CloudNightGrey
void MakeCloudShading(const uint8_t* picture, float fade, double moonLux, CloudShading* shading) {
    const LinearLightTables& linear = LinearLight();
    const SunTable& suns = Suns();
    shading->picture = picture;
    fade = std::clamp(fade, 0.0f, 1.0f);
    for (int v = 0; v < 256; ++v) shading->cover[v] = fade * float(linear.fromSrgb[v]) * (1.0f / 65535);
    shading->sinLow = suns.sinLow;
    shading->stepsPerSin = suns.stepsPerSin;
    shading->sun = suns.entry;
    for (int m = 0; m <= 64; ++m) {
        const double share = CloudAlbedo * DisplayedShare(std::max(0.0, moonLux) * m / 64.0);
        for (int c = 0; c < 3; ++c) shading->moon[m][c] = float(65535 * std::max(CloudNightGrey, share * MoonTint[c]));
        shading->moon[m][3] = 0;
    }
}
