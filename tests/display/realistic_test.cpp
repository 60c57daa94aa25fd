// realistic_test.cpp - the realistic style's logic: the blend weight of map
// pixels against the Sun's altitude there, resampling in linear light, and
// the blend and its dither. Pure logic: the same results on both homes.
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
// The blend weight.

TEST(RealisticWeight, CurveMeetsDayAndNightAndDarkensMostInCivilTwilight) {
    struct Case {
        double altitude, weight, tolerance;
    };
    const Case cases[] = {
        {90, 1, 0},        {-0.833, 1, 0},      {-0.9, 1, 1e-3},  {-6, 0.0707, 1e-3},
        {-12, 0.0063, 2e-4}, {-17.9, 0, 1e-6}, {-18, 0, 0},      {-90, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TwilightDayWeight(c.altitude), c.weight, c.tolerance) << c.altitude;
    // Monotone, and smooth: no step between neighbouring hundredths of a
    // degree is large.
    double previous = 0;
    for (double a = -18.5; a <= 0; a += 0.01) {
        const double w = TwilightDayWeight(a);
        ASSERT_GE(w, previous) << a;
        ASSERT_LT(w - previous, 0.004) << a;
        previous = w;
    }
    // As the eye sees it (the 2.2th root of the weight), civil twilight
    // takes more of the darkening than nautical and astronomical together.
    auto seen = [](double a) { return std::pow(TwilightDayWeight(a), 1 / 2.2); };
    EXPECT_GT(seen(-0.833) - seen(-6), seen(-6) - seen(-18));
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

TEST(RealisticWeight, PixelsFollowTheSunsAltitudeOnADateTable) {
    enum Cap { Either, NorthDay, NorthDark };
    struct Case {
        int year, month, day, hour, minute;
        int width, height;
        double centre;
        Cap cap;  // what the north polar cap (latitudes above 70) must show
    };
    const Case cases[] = {
        {2006, 5, 21, 12, 26, 360, 180, 0, NorthDay},     // June solstice
        {2006, 11, 22, 0, 22, 360, 180, 0, NorthDark},    // December solstice
        {2006, 2, 20, 18, 26, 360, 180, 0, Either},       // March equinox
        {2024, 3, 8, 18, 18, 512, 256, 0, Either},        // an eclipse afternoon
        {1999, 7, 11, 11, 3, 301, 150, 0, Either},        // odd sizes
        {2031, 6, 15, 23, 59, 400, 200, 90, NorthDay},    // central meridian 90 E
        {2040, 0, 1, 6, 0, 480, 240, -150, Either},       // and 150 W
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month + 1 << "-" << c.day << " " << c.hour
                                        << ":" << c.minute << " " << c.width << "x" << c.height
                                        << " centre " << c.centre);
        const double jd = CivilToJulian(c.year, c.month, c.day, c.hour, c.minute, 0);
        const SubSolar sun = SubSolarOf(jd);
        double subLatitude, subLongitude;
        SubSolarPoint(jd, &subLatitude, &subLongitude);
        EXPECT_NEAR(subLatitude, sun.latitude, 1e-9);
        EXPECT_NEAR(subLongitude, sun.longitude, 1e-9);

        std::vector<uint16_t> row(size_t(c.width));
        std::vector<std::pair<double, int>> twilight;
        auto longitudeOf = [&](int x) { return c.centre - 180 + (x + 0.5) * 360 / c.width; };
        auto latitudeOf = [&](int y) { return 90 - (y + 0.5) * 180 / c.height; };
        for (int y = 0; y < c.height; ++y) {
            RealisticRowWeights(c.width, c.height, sun.latitude, sun.longitude, c.centre, y, row.data());
            for (int x = 0; x < c.width; ++x) {
                const double altitude = Altitude(latitudeOf(y), longitudeOf(x), sun.latitude, sun.longitude);
                const int w = row[size_t(x)];
                // Within a hundred-thousandth of a degree of a limit the float
                // arithmetic of the shading may fall either side.
                if (altitude >= SunriseAltitude + 1e-5) {
                    ASSERT_EQ(w, 65535) << x << ", " << y << " at " << altitude;
                } else if (altitude <= AstronomicalTwilightEnd - 1e-5) {
                    ASSERT_EQ(w, 0) << x << ", " << y << " at " << altitude;
                } else if (altitude > AstronomicalTwilightEnd + 1e-5 && altitude < SunriseAltitude - 1e-5) {
                    ASSERT_NEAR(w / 65535.0, TwilightDayWeight(altitude), 2e-3) << x << ", " << y;
                    twilight.push_back({altitude, w});
                }
                if (latitudeOf(y) > 70 && c.cap == NorthDay) {
                    ASSERT_EQ(w, 65535) << x << ", " << y;
                }
                if (latitudeOf(y) > 70 && c.cap == NorthDark) {
                    ASSERT_LT(w, 65535) << x << ", " << y;
                }
            }
        }
        // Monotone in the altitude across the whole map.
        std::sort(twilight.begin(), twilight.end());
        ASSERT_GT(twilight.size(), size_t(c.width));
        for (size_t k = 1; k < twilight.size(); ++k) {
            if (twilight[k].first - twilight[k - 1].first > 1e-4) {
                ASSERT_GE(twilight[k].second, twilight[k - 1].second) << "at " << twilight[k].first;
            }
        }

        // The pixel holding the sub-solar point is day, the one holding its
        // antipode night.
        auto pixelOf = [&](double latitude, double longitude) {
            double from = longitude - (c.centre - 180);
            from -= 360 * std::floor(from / 360);
            return std::pair{int(from / 360 * c.width), std::min(c.height - 1, int((90 - latitude) / 180 * c.height))};
        };
        const auto [sx, sy] = pixelOf(sun.latitude, sun.longitude);
        RealisticRowWeights(c.width, c.height, sun.latitude, sun.longitude, c.centre, sy, row.data());
        EXPECT_EQ(row[size_t(sx)], 65535);
        const auto [ax, ay] = pixelOf(-sun.latitude, sun.longitude + 180);
        RealisticRowWeights(c.width, c.height, sun.latitude, sun.longitude, c.centre, ay, row.data());
        EXPECT_EQ(row[size_t(ax)], 0);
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
// The blend.

TEST(RealisticShading, BlendsInLinearLightAndDithersAwayTheBands) {
    // Uniform pictures, so every output pixel shows its weight: day sRGB 60,
    // night sRGB 20 in every channel. Each pixel must lie within a level of
    // the blend in linear light at its weight (the dither adds less than one
    // level). Where that blend is nearly flat across an 8 by 8 block and falls
    // between two levels, the block must hold both levels and average to the
    // blend: rounding alone would show one level, a band.
    const int width = 2880, height = 1440;
    const std::vector<uint32_t> day(size_t(width * height), 0x3C3C3Cu), night(size_t(width * height), 0x141414u);
    std::vector<uint32_t> out(size_t(width * height));
    const double subLatitude = 10, subLongitude = 20;
    ShadeRealisticMap(day.data(), night.data(), width, height, subLatitude, subLongitude, 0, 0, out.data(), width);
    std::vector<double> expected(size_t(width * height));
    std::vector<uint16_t> weights(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        RealisticRowWeights(width, height, subLatitude, subLongitude, 0, y, weights.data());
        for (int x = 0; x < width; ++x) {
            const double w = weights[size_t(x)] / 65535.0;
            const double e = Srgb(w * Linear(60) + (1 - w) * Linear(20));
            expected[size_t(y * width + x)] = e;
            ASSERT_LT(std::fabs(Channel(out[size_t(y * width + x)], 1) - e), 1.25) << x << ", " << y;
        }
    }
    int flat = 0;
    for (int by = 0; by + 8 <= height; by += 8)
        for (int bx = 0; bx + 8 <= width; bx += 8) {
            double mean = 0, target = 0, lowestExpected = 255, highestExpected = 0;
            int lowest = 255, highest = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const double e = expected[size_t(y * width + x)];
                    const int v = Channel(out[size_t(y * width + x)], 1);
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
            ASSERT_NEAR(mean, target, 0.2) << "block at " << bx << ", " << by;
        }
    EXPECT_GT(flat, 50);
    // Day and night themselves are copied unchanged.
    const int sx = int((subLongitude + 180) / 360 * width), sy = int((90 - subLatitude) / 180 * height);
    EXPECT_EQ(out[size_t(sy * width + sx)], 0x3C3C3Cu);
    EXPECT_EQ(out[size_t((height - 1 - sy) * width + (sx + width / 2) % width)], 0x141414u);
}

TEST(RealisticShading, TwilightLinesMarkTheFourLimits) {
    // With lines, pixels within half a pixel of -0.833, -6, -12 or -18
    // degrees change; pixels two or more pixels from every limit do not.
    const int width = 720, height = 360;
    const std::vector<uint32_t> day(size_t(width * height), 0x808080u), night(size_t(width * height), 0x101010u);
    std::vector<uint32_t> plain(size_t(width * height)), lined(size_t(width * height));
    const double subLatitude = -15, subLongitude = -60;
    ShadeRealisticMap(day.data(), night.data(), width, height, subLatitude, subLongitude, 0, 0, plain.data(), width);
    ShadeRealisticMap(day.data(), night.data(), width, height, subLatitude, subLongitude, 0, 1, lined.data(), width);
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
