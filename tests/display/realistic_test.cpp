// realistic_test.cpp - the realistic style's logic: the light on the ground
// against the Sun's altitude as this test computes it, resampling in linear light, and the shading's dither and lines.
// Pure logic: the same results on both homes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/realistic_frame.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/realistic_pictures.h"

namespace {

constexpr double Rad = 0.017453292519943295;

double Linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Srgb(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return 255 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

int Channel(uint32_t pixel, int c) { return int((pixel >> (16 - 8 * c)) & 0xFF); }

// ---------------------------------------------------------------------------
// The light on the ground.

TEST(RealisticLight, SunlightCurveAgainstTheFiguresOfLight) {
    // The illuminance near LIGHTING.md's figures (log10 lux, a tolerance),
    // and what is shown of it.
    struct Case {
        double altitude, logLux, tolerance;
    };
    const Case cases[] = {
        {90, 5.08, 0.1}, {30, 4.78, 0.1}, {10, 4.18, 0.1}, {0, 2.7, 0.15}, {-0.833, 2.48, 0.05},
        {-6, 0.48, 0.05}, {-12, -2.1, 0.05}, {-18, -3.22, 0.05},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(std::log10(SunlightAt(c.altitude).lux), c.logLux, c.tolerance) << c.altitude;
    const double full = SunlightAt(45).brightness;
    EXPECT_EQ(full, 1.0);
    EXPECT_EQ(SunlightAt(70).brightness, 1.0);
    // At +3 degrees at most 60% of the 45-degree light; half of it within 3
    // degrees of the horizon; nothing after astronomical twilight.
    EXPECT_LE(SunlightAt(3).brightness, 0.6 * full);
    EXPECT_GE(SunlightAt(3).brightness, 0.5 * full);
    EXPECT_LE(SunlightAt(-3).brightness, 0.5 * 0.5 * full);  // half as the eye sees it, too
    EXPECT_LT(SunlightAt(-18).brightness, 1e-4);
    // The full Moon overhead shows less than the end of civil twilight.
    EXPECT_NEAR(MoonZenithLux(0.5), 0.27, 1e-9);
    EXPECT_LT(DisplayedShare(MoonZenithLux(0.5)), SunlightAt(CivilTwilightEnd).brightness);
    EXPECT_GT(DisplayedShare(MoonZenithLux(0.5)), 0.005);
    // The Moon's light falls steeply with its phase: a tenth at a quarter.
    EXPECT_NEAR(MoonZenithLux(0.25) / MoonZenithLux(0.5), 0.09, 0.01);
    EXPECT_NEAR(MoonZenithLux(0.75) / MoonZenithLux(0.5), 0.09, 0.01);
    EXPECT_LT(MoonZenithLux(0.03) / MoonZenithLux(0.5), 0.01);
    // Monotone and smooth; lights only once the Sun is down; the glint only
    // with it up, largest overhead; the low Sun's light warmer.
    Sunlight previous = SunlightAt(-25);
    for (double a = -24.99; a <= 90; a += 0.01) {
        const Sunlight l = SunlightAt(a);
        ASSERT_GE(l.lux, previous.lux) << a;
        ASSERT_GE(l.brightness, previous.brightness) << a;
        ASSERT_LT(l.brightness - previous.brightness, 0.004) << a;
        ASSERT_LE(l.lights, previous.lights) << a;
        ASSERT_GE(l.glint, previous.glint) << a;
        if (a >= SunriseAltitude) {
            ASSERT_EQ(l.lights, 0.0) << a;
        }
        if (a <= NauticalTwilightEnd) {
            ASSERT_EQ(l.lights, 1.0) << a;
        }
        if (a <= 0) {
            ASSERT_EQ(l.glint, 0.0) << a;
        }
        previous = l;
    }
    for (double a : {1.0, 3.0, 5.0, 8.0}) {
        const Sunlight low = SunlightAt(a), high = SunlightAt(40);
        EXPECT_GT(low.colour[0] / low.colour[2], 1.1 * high.colour[0] / high.colour[2]) << a;
    }
    // With the Sun down the whole sky lights the ground: the warmth fades
    // from the horizon's, and from 3 degrees down the light is as neutral
    // as the day's (no orange snow in twilight).
    double warmth = SunlightAt(0).colour[0] / SunlightAt(0).colour[2];
    for (double a = -0.5; a >= -18; a -= 0.5) {
        const Sunlight l = SunlightAt(a);
        EXPECT_LE(l.colour[0] / l.colour[2], warmth + 1e-9) << a;
        warmth = l.colour[0] / l.colour[2];
        if (a <= -3) {
            EXPECT_NEAR(warmth, 1.0, 0.01) << a;
        }
    }
}

// The Sun's altitude in degrees at a place, from the sub-solar point, as the
// textbooks give it.
double Altitude(double latitude, double longitude, double subLatitude, double subLongitude) {
    const double s = std::sin(latitude * Rad) * std::sin(subLatitude * Rad) +
                     std::cos(latitude * Rad) * std::cos(subLatitude * Rad) *
                         std::cos((longitude - subLongitude) * Rad);
    return std::asin(std::clamp(s, -1.0, 1.0)) / Rad;
}

struct SubSolar {
    double latitude, longitude;
};

// The sub-solar point from the ephemeris: the declination, and the right
// ascension less the Greenwich sidereal time.
SubSolar SubSolarOf(double julianDate) {
    double ra, dec, r, l;
    SunPosition(julianDate, &ra, &dec, &r, &l);
    double longitude = ra - 15 * GreenwichSiderealTime(julianDate);
    longitude -= 360 * std::floor((longitude + 180) / 360);
    return {dec, longitude};
}

double Luminance(uint32_t p) {
    return 0.2126 * Linear(Channel(p, 0)) + 0.7152 * Linear(Channel(p, 1)) + 0.0722 * Linear(Channel(p, 2));
}

TEST(RealisticLight, GroundFollowsTheSunsAltitudeOnADateTable) {
    // A grey ground (no lights, no water, no Moon) shaded on a table of
    // dates, sizes and centres; each pixel's light against the Sun's
    // altitude there as this test computes it, in bins of a quarter degree.
    struct Case {
        int year, month, day, hour, minute;
        int width, height;
        double centre;
    };
    const Case cases[] = {
        {2006, 5, 21, 12, 26, 721, 361, 0},     // June solstice
        {2006, 11, 22, 0, 22, 721, 361, 0},     // December solstice
        {2026, 2, 20, 18, 0, 960, 540, 150},    // March equinox, centred 150 E
        {1999, 7, 11, 11, 3, 601, 301, -150},   // odd sizes, centred 150 W
    };
    constexpr uint32_t Grey = 0x00B4B4B4;
    const double ground = Linear(0xB4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month + 1 << "-" << c.day << " " << c.hour << ":"
                                        << c.minute << " " << c.width << "x" << c.height << " centre " << c.centre);
        const double jd = CivilToJulian(c.year, c.month, c.day, c.hour, c.minute, 0);
        const SubSolar sun = SubSolarOf(jd);
        RealisticSky sky{};
        RealisticSkyAt(jd, &sky);
        EXPECT_NEAR(sky.sunLatitude, sun.latitude, 1e-9);
        EXPECT_NEAR(sky.sunLongitude, sun.longitude, 1e-9);
        sky.moonLux = 0;
        const size_t n = size_t(c.width) * size_t(c.height);
        const std::vector<uint32_t> picture(n, Grey);
        const std::vector<uint8_t> water(n, 0);
        std::vector<uint32_t> out(n);
        ShadeRealisticMap(picture.data(), water.data(), c.width, c.height, sky, c.centre, 0, out.data(), c.width);
        constexpr double BinsPerDegree = 4;
        std::vector<double> sum(size_t(180 * BinsPerDegree) + 1, 0);
        std::vector<int> count(sum.size(), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double latitude = 90 - (y + 0.5) * 180 / c.height;
                const double longitude = c.centre - 180 + (x + 0.5) * 360 / c.width;
                const double a = Altitude(latitude, longitude, sun.latitude, sun.longitude);
                const uint32_t p = out[size_t(y) * size_t(c.width) + size_t(x)];
                if (a >= 45.01) {
                    ASSERT_EQ(p, Grey) << x << ", " << y;  // the day picture as it is
                }
                if (a <= AstronomicalTwilightEnd - 0.5) {
                    ASSERT_EQ(p, 0u) << x << ", " << y;  // black without lights and Moon
                }
                const size_t bin = size_t(std::floor((a + 90) * BinsPerDegree));
                sum[bin] += Luminance(p) / ground;
                ++count[bin];
            }
        auto share = [&](double altitude) {
            const size_t bin = size_t(std::floor((altitude + 90) * BinsPerDegree));
            return count[bin] ? sum[bin] / count[bin] : -1.0;
        };
        // Monotone (the dither moves a bin's mean by far less than 1%).
        double last = 0;
        int bins = 0;
        for (size_t k = 0; k < sum.size(); ++k) {
            if (count[k] < 20) continue;
            const double v = sum[k] / count[k];
            ASSERT_GE(v, last - 0.01) << "bin at " << double(k) / BinsPerDegree - 90;
            last = std::max(last, v);
            ++bins;
        }
        EXPECT_GT(bins, 200);
        // Half of the full light within 3 degrees of the horizon, on either side.
        ASSERT_GT(share(-3.1), 0);
        ASSERT_GT(share(3.0), 0);
        EXPECT_LT(share(-3.1), 0.5);
        EXPECT_GT(share(3.0), 0.5);
        // Dimmed at +3 degrees: at most 60% of the 45-degree light.
        EXPECT_LE(share(3.0), 0.6 + 0.01);
        EXPECT_GT(share(20.0), share(3.0) + 0.2);  // the day side darkens towards the terminator
    }
}

TEST(RealisticLight, LowSunWarmerThanHighSunOnTheSamePixel) {
    // One grey pixel at 20 N 0 E on the June solstice, morning to noon: its
    // red over its blue falls as the Sun climbs.
    constexpr int Width = 360, Height = 180;
    const std::vector<uint32_t> picture(Width * Height, 0x00A0A0A0);
    const std::vector<uint8_t> water(Width * Height, 0);
    std::vector<uint32_t> out(Width * Height);
    const int x = 180, y = 70;  // 19.5 N, 0.5 E
    double previous = 1e9, previousAltitude = -1;
    for (int minute = 5 * 60 + 45; minute <= 12 * 60; minute += 15) {
        const double jd = CivilToJulian(2006, 5, 21, minute / 60, minute % 60, 0);
        RealisticSky sky{};
        RealisticSkyAt(jd, &sky);
        sky.moonLux = 0;
        const double altitude = Altitude(19.5, 0.5, sky.sunLatitude, sky.sunLongitude);
        if (altitude < 1) continue;
        ShadeRealisticMap(picture.data(), water.data(), Width, Height, sky, 0, 0, out.data(), Width);
        const uint32_t p = out[size_t(y * Width + x)];
        const double warmth = Linear(Channel(p, 0)) / Linear(Channel(p, 2));
        EXPECT_LE(warmth, previous + 0.01) << altitude;
        if (previousAltitude > 0 && previousAltitude < 8) {
            EXPECT_GT(previous, 1.15) << "at " << previousAltitude << " degrees";
        }
        if (altitude > 45) {
            EXPECT_NEAR(warmth, 1.0, 0.02);
        }
        previous = warmth;
        previousAltitude = altitude;
    }
}

// ---------------------------------------------------------------------------
// Resampling.

// A 6 by 3 picture whose channels vary in different directions: red across,
// green down, blue with both, so a transposed, mirrored or shifted result
// shows.
constexpr int FixtureWidth = 6, FixtureHeight = 3;
std::vector<uint32_t> Fixture() {
    std::vector<uint32_t> p(FixtureWidth * FixtureHeight);
    for (int y = 0; y < FixtureHeight; ++y)
        for (int x = 0; x < FixtureWidth; ++x)
            p[size_t(y * FixtureWidth + x)] =
                uint32_t(20 + 40 * x) << 16 | uint32_t(30 + 100 * y) << 8 | uint32_t((7 * x + 11 * y * y) * 5 % 256);
    return p;
}

// The expected value of channel c at output (x, y), from the fixture as
// piecewise constant pixels in linear light: shrinking, the average over the
// output pixel's box; growing, linear interpolation between pixel centres.
double Expected(const std::vector<uint32_t>& source, int width, int height, double shift, bool wrap, int x,
                int y, int c) {
    auto value = [&](long long sx, long long sy) {
        if (wrap) sx = ((sx % FixtureWidth) + FixtureWidth) % FixtureWidth;
        sx = std::clamp<long long>(sx, 0, FixtureWidth - 1);
        sy = std::clamp<long long>(sy, 0, FixtureHeight - 1);
        return Linear(Channel(source[size_t(sy * FixtureWidth + sx)], c));
    };
    // Weights along one axis, as (source index, weight) pairs.
    auto axis = [](int n, int m, double offset, int o) {
        std::vector<std::pair<long long, double>> taps;
        const double scale = double(n) / m;
        if (scale > 1) {
            const double a = offset + o * scale, b = a + scale;
            for (long long k = (long long)std::floor(a); k < b; ++k) {
                const double overlap = std::min(b, double(k + 1)) - std::max(a, double(k));
                if (overlap > 0) taps.push_back({k, overlap / scale});
            }
        } else {
            const double centre = offset + (o + 0.5) * scale - 0.5;
            const long long k = (long long)std::floor(centre);
            taps.push_back({k, 1 - (centre - k)});
            taps.push_back({k + 1, centre - k});
        }
        return taps;
    };
    double sum = 0;
    for (auto [sx, wx] : axis(FixtureWidth, width, shift, x))
        for (auto [sy, wy] : axis(FixtureHeight, height, 0, y)) sum += wx * wy * value(sx, sy);
    return Srgb(sum);
}

TEST(RealisticResample, AsymmetricFixtureInLinearLight) {
    struct Case {
        const char* what;
        int width, height;
        double shift;
        bool wrap;
    };
    const Case cases[] = {
        {"the same size", 6, 3, 0, true},
        {"halved across, a third down", 3, 1, 0, true},
        {"two thirds across", 4, 3, 0, true},
        {"grown", 13, 7, 0, true},
        {"grown, clamped", 13, 7, 0, false},
        {"shifted two columns, wrapping", 6, 3, 2, true},
        {"shifted half a column, wrapping", 6, 3, 0.5, true},
        {"shifted and shrunk", 4, 2, -1.25, true},
    };
    const std::vector<uint32_t> source = Fixture();
    for (const Case& c : cases) {
        std::vector<uint32_t> out(size_t(c.width * c.height) + 1, 0xDEADBEEFu);
        ASSERT_TRUE(ResamplePicture(source.data(), FixtureWidth, FixtureHeight, FixtureWidth, out.data(),
                                    c.width, c.height, size_t(c.width), c.shift, c.wrap))
            << c.what;
        EXPECT_EQ(out.back(), 0xDEADBEEFu) << c.what;  // nothing past the picture
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t pixel = out[size_t(y * c.width + x)];
                EXPECT_EQ(pixel >> 24, 0u) << c.what;
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(Channel(pixel, k), Expected(source, c.width, c.height, c.shift, c.wrap, x, y, k), 0.75)
                        << c.what << ": " << x << ", " << y << " channel " << k;
            }
    }
    // A whole-column shift at the same size moves the pixels exactly.
    std::vector<uint32_t> out(source.size());
    ResamplePicture(source.data(), FixtureWidth, FixtureHeight, FixtureWidth, out.data(), FixtureWidth,
                    FixtureHeight, FixtureWidth, 2, true);
    for (int y = 0; y < FixtureHeight; ++y)
        for (int x = 0; x < FixtureWidth; ++x)
            EXPECT_EQ(out[size_t(y * FixtureWidth + x)], source[size_t(y * FixtureWidth + (x + 2) % FixtureWidth)]);
    EXPECT_FALSE(ResamplePicture(source.data(), FixtureWidth, FixtureHeight, FixtureWidth, out.data(), 0, 3, 1, 0, true));
}

// ---------------------------------------------------------------------------
// The shading's dither and lines.

TEST(RealisticShading, DithersAwayTheBandsOfTheTwilight) {
    // A uniform ground, no Moon: where the light is nearly flat across an 8
    // by 8 block and falls between two levels, the block holds both levels
    // and averages to the light in linear light; rounding alone would show
    // one level, a band.
    const int width = 2880, height = 1440;
    const std::vector<uint32_t> picture(size_t(width * height), 0x3C3C3Cu);
    const std::vector<uint8_t> water(size_t(width * height), 0);
    std::vector<uint32_t> out(size_t(width * height));
    RealisticSky sky{10, 20, 0, 0, 0};
    ShadeRealisticMap(picture.data(), water.data(), width, height, sky, 0, 0, out.data(), width);
    int flat = 0;
    for (int by = 0; by + 8 <= height; by += 8)
        for (int bx = 0; bx + 8 <= width; bx += 8) {
            double target = 0, lowestExpected = 255, highestExpected = 0, mean = 0;
            int lowest = 255, highest = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const double a = Altitude(90 - (y + 0.5) / 8, -180 + (x + 0.5) / 8, 10, 20);
                    const Sunlight l = SunlightAt(a);
                    const double e = Srgb(Linear(0x3C) * l.brightness * l.colour[1]);
                    const int v = Channel(out[size_t(y * width + x)], 1);
                    ASSERT_LT(std::fabs(v - e), 1.5) << x << ", " << y;
                    mean += v / 64.0;
                    target += e / 64.0;
                    lowestExpected = std::min(lowestExpected, e);
                    highestExpected = std::max(highestExpected, e);
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
            const double fraction = target - std::floor(target);
            if (highestExpected - lowestExpected > 0.2 || fraction < 0.3 || fraction > 0.7) continue;
            ++flat;
            ASSERT_GT(highest, lowest) << "a band at " << bx << ", " << by;
            ASSERT_NEAR(mean, target, 0.25) << "block at " << bx << ", " << by;
        }
    EXPECT_GT(flat, 50);
}

TEST(RealisticShading, TwilightLinesMarkTheFourLimits) {
    // With lines, pixels within half a pixel of -0.833, -6, -12 or -18
    // degrees change; pixels two or more pixels from every limit do not.
    const int width = 720, height = 360;
    const std::vector<uint32_t> picture(size_t(width * height), 0x808080u);
    const std::vector<uint8_t> water(size_t(width * height), 0);
    std::vector<uint32_t> plain(size_t(width * height)), lined(size_t(width * height));
    const double subLatitude = -15, subLongitude = -60;
    const RealisticSky sky{subLatitude, subLongitude, 0, 0, 0};
    ShadeRealisticMap(picture.data(), water.data(), width, height, sky, 0, 0, plain.data(), width);
    ShadeRealisticMap(picture.data(), water.data(), width, height, sky, 0, 1, lined.data(), width);
    const double limits[] = {SunriseAltitude, CivilTwilightEnd, NauticalTwilightEnd, AstronomicalTwilightEnd};
    const double degreesPerPixel = 0.5;  // along a meridian; across, never more at these latitudes
    int onLines[4] = {0, 0, 0, 0};
    for (int y = 20; y < height - 20; ++y)
        for (int x = 0; x < width; ++x) {
            const double altitude =
                Altitude(90 - (y + 0.5) / 2, -180 + (x + 0.5) / 2, subLatitude, subLongitude);
            double nearest = 1e9;
            int which = 0;
            for (int k = 0; k < 4; ++k)
                if (std::fabs(altitude - limits[k]) < nearest) {
                    nearest = std::fabs(altitude - limits[k]);
                    which = k;
                }
            const size_t i = size_t(y * width + x);
            if (nearest < 0.1 * degreesPerPixel) {
                ASSERT_NE(lined[i], plain[i]) << x << ", " << y << " at " << altitude;
                ++onLines[which];
            } else if (nearest > 2.5 * degreesPerPixel) {
                ASSERT_EQ(lined[i], plain[i]) << x << ", " << y << " at " << altitude;
            }
        }
    for (int k = 0; k < 4; ++k) EXPECT_GT(onLines[k], 20) << limits[k];
}

}  // namespace
