// realistic_lit_test.cpp - the realistic style's pictures lit, on a table
// of dates and places against the Sun's and the Moon's altitudes as this
// test computes them: city lights by night and none by day, the sea by night
// far darker than by day, moonlight by the Moon's phase, the Sun's glint over
// water, and no streak at the date line. The pictures are the resources
// themselves, decoded by the home's own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

int Channel(uint32_t pixel, int c) { return int((pixel >> (16 - 8 * c)) & 0xFF); }

double Luminance(uint32_t p) {
    return 0.2126 * Linear(Channel(p, 0)) + 0.7152 * Linear(Channel(p, 1)) + 0.0722 * Linear(Channel(p, 2));
}

// A body's altitude in degrees at a place, from the point it stands over.
double Altitude(double latitude, double longitude, double subLatitude, double subLongitude) {
    const double s = std::sin(latitude * Rad) * std::sin(subLatitude * Rad) +
                     std::cos(latitude * Rad) * std::cos(subLatitude * Rad) *
                         std::cos((longitude - subLongitude) * Rad);
    return std::asin(std::clamp(s, -1.0, 1.0)) / Rad;
}

struct SubSolar {
    double latitude, longitude;
};

SubSolar SubSolarOf(double julianDate) {
    double ra, dec, r, l;
    SunPosition(julianDate, &ra, &dec, &r, &l);
    double longitude = ra - 15 * GreenwichSiderealTime(julianDate);
    longitude -= 360 * std::floor((longitude + 180) / 360);
    return {dec, longitude};
}

class RealisticLit : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ResetRealisticPicturesState(); }
    // The pictures at a size and centre, and the map lit for a Julian date.
    std::vector<uint32_t> Lit(int width, int height, double centre, double jd, const RealisticSky* given = nullptr) {
        EXPECT_TRUE(PrepareRealisticPictures(width, height, centre));
        RealisticSky sky{};
        RealisticSkyAt(jd, &sky);
        if (given != nullptr) sky = *given;
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        ShadeRealisticMap(RealisticDay, RealisticWater, width, height, sky, centre, 0, out.data(), width);
        return out;
    }
};

TEST_F(RealisticLit, LightsAtNightBrightAndNoneByDay) {
    // Europe and North Africa on Christmas Eve: the cities by night, and the
    // same map with the lights taken out of the picture, by day and by
    // night, over a table of dates.
    struct Case {
        int year, month, day, hour;
        double latitudeFrom, latitudeTo, longitudeFrom, longitudeTo;  // the box looked at
    };
    const Case cases[] = {
        {2026, 11, 24, 2, 35, 60, -10, 30},   // Europe in the night
        {2026, 11, 24, 12, 35, 60, -10, 30},  // Europe by day
        {2026, 5, 21, 4, 25, 50, -125, -70},  // North America in the June night
        {2026, 5, 21, 18, 25, 50, -125, -70}, // and by day
    };
    constexpr int Width = 2048, Height = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month + 1 << "-" << c.day << " " << c.hour << "h");
        const double jd = CivilToJulian(c.year, c.month, c.day, c.hour, 0, 0);
        const std::vector<uint32_t> lit = Lit(Width, Height, 0, jd);
        std::vector<uint32_t> saved(RealisticDay, RealisticDay + Width * Height);
        for (int k = 0; k < Width * Height; ++k) RealisticDay[k] &= 0x00FFFFFFu;
        const std::vector<uint32_t> dark = Lit(Width, Height, 0, jd);
        std::copy(saved.begin(), saved.end(), RealisticDay);
        const SubSolar sun = SubSolarOf(jd);
        std::vector<double> night;
        for (int y = int((90 - c.latitudeTo) / 180 * Height); y < int((90 - c.latitudeFrom) / 180 * Height); ++y)
            for (int x = int((c.longitudeFrom + 180) / 360 * Width); x < int((c.longitudeTo + 180) / 360 * Width); ++x) {
                const double a = Altitude(90 - (y + 0.5) * 180 / Height, -180 + (x + 0.5) * 360 / Width, sun.latitude,
                                          sun.longitude);
                const size_t i = size_t(y) * Width + size_t(x);
                if (a >= SunriseAltitude) {
                    ASSERT_EQ(lit[i], dark[i]) << x << ", " << y << " at " << a;  // no lights by day
                } else if (a < NauticalTwilightEnd) {
                    night.push_back(std::max({Channel(lit[i], 0), Channel(lit[i], 1), Channel(lit[i], 2)}));
                }
            }
        if (night.size() < 1000) continue;  // a day case
        std::sort(night.rbegin(), night.rend());
        double brightest = 0;
        const size_t top = night.size() / 200;  // the brightest half per cent
        for (size_t k = 0; k < top; ++k) brightest += night[k] / top;
        EXPECT_GT(brightest, 0.6 * 255);
        EXPECT_GE(night[0], 230);  // the brightest near white
    }
}

TEST_F(RealisticLit, NightSeaFarDarkerThanTheDaySeaAndMoonlightByPhase) {
    // The March equinox at new Moon, centred 150 E: rows 600-640 of a
    // 1920 x 1080 map, open sea by day (the Sun 10 degrees up or more) and by
    // night (after astronomical twilight).
    const double jd = CivilToJulian(2026, 2, 20, 18, 0, 0);
    constexpr int Width = 1920, Height = 1080;
    const std::vector<uint32_t> lit = Lit(Width, Height, 150, jd);
    const SubSolar sun = SubSolarOf(jd);
    double day = 0, night = 0;
    int days = 0, nights = 0;
    for (int y = 600; y < 640; ++y)
        for (int x = 0; x < Width; ++x) {
            const size_t i = size_t(y) * Width + size_t(x);
            if (RealisticWater[i] < 250 || (RealisticDay[i] >> 24) != 0) continue;
            const double a = Altitude(90 - (y + 0.5) * 180 / Height, 150 - 180 + (x + 0.5) * 360 / Width, sun.latitude,
                                      sun.longitude);
            if (a > 10) day += Luminance(lit[i]), ++days;
            if (a < -18) night += Luminance(lit[i]), ++nights;
        }
    ASSERT_GT(days, 1000);
    ASSERT_GT(nights, 1000);
    EXPECT_LE(night / nights, 0.25 * day / days);

    // Moonlit desert: the Sahara at 22 N 5 E at 23:00 UT on a full-Moon night
    // (2026-12-24), the Moon high there; the same sky at new Moon leaves the
    // ground black but for the lights.
    const double full = CivilToJulian(2026, 11, 23, 23, 0, 0);
    RealisticSky sky{};
    RealisticSkyAt(full, &sky);
    const double moonAltitude = Altitude(22, 5, sky.moonLatitude, sky.moonLongitude);
    ASSERT_GT(moonAltitude, 40);
    ASSERT_GT(sky.moonLux, 0.25);
    const std::vector<uint32_t> moonlit = Lit(720, 360, 0, full, &sky);
    RealisticSky dark = sky;
    dark.moonLux = MoonZenithLux(0.0);
    const std::vector<uint32_t> newMoon = Lit(720, 360, 0, full, &dark);
    double bright = 0, black = 0;
    for (int y = 130; y < 142; ++y)
        for (int x = 364; x < 376; ++x) {
            const size_t i = size_t(y) * 720 + size_t(x);
            if ((RealisticDay[i] >> 24) != 0) continue;
            bright += Luminance(moonlit[i]);
            black += Luminance(newMoon[i]);
            EXPECT_LE(Channel(newMoon[i], 1), 2) << x << ", " << y;
        }
    EXPECT_GT(bright, 20 * black + 0.01);
    // Dim: far below the ground's day light, and below civil twilight's end.
    EXPECT_LT(bright / 144, 0.5 * SunlightAt(CivilTwilightEnd).brightness);
}

TEST_F(RealisticLit, GlintPeaksOverWaterNearTheReflectionPoint) {
    // Dates when the sub-solar point is over open sea: what the water adds
    // (the map lit against the same with no water) is largest within a few
    // degrees of it, and nothing over land.
    struct Case {
        int year, month, day, hour;
    };
    const Case cases[] = {{2026, 2, 20, 20}, {2026, 5, 21, 2}, {2026, 11, 21, 22}};
    constexpr int Width = 720, Height = 360;
    for (const Case& c : cases) {
        const double jd = CivilToJulian(c.year, c.month, c.day, c.hour, 0, 0);
        const std::vector<uint32_t> lit = Lit(Width, Height, 0, jd);
        std::vector<uint8_t> saved(RealisticWater, RealisticWater + Width * Height);
        std::fill(RealisticWater, RealisticWater + Width * Height, 0);
        const std::vector<uint32_t> dry = Lit(Width, Height, 0, jd);
        std::copy(saved.begin(), saved.end(), RealisticWater);
        const SubSolar sun = SubSolarOf(jd);
        double best = 0;
        int bx = -1, by = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const size_t i = size_t(y) * Width + size_t(x);
                const double added = Luminance(lit[i]) - Luminance(dry[i]);
                if (saved[i] == 0) {
                    ASSERT_EQ(lit[i], dry[i]) << x << ", " << y;
                }
                if (added > best) best = added, bx = x, by = y;
            }
        EXPECT_GT(best, 0.05) << c.month + 1;
        const double latitude = 90 - (by + 0.5) / 2, longitude = -180 + (bx + 0.5) / 2;
        EXPECT_GT(Altitude(latitude, longitude, sun.latitude, sun.longitude), 84) << c.month + 1;
    }
}

TEST_F(RealisticLit, NoStreakAtTheDateLine) {
    // The top rows of the day picture, centred 150 E, at both sources'
    // widths: the columns either side of the date line differ from their
    // own neighbours by no more than the picture does elsewhere.
    for (const int width : {2048, 3000}) {
        const int height = width / 2;
        ASSERT_TRUE(PrepareRealisticPictures(width, height, 150));
        const int line = int(std::lround(210.0 / 360 * width));  // 180 E
        auto grey = [&](int x, int y) {
            const uint32_t p = RealisticDay[size_t(y) * size_t(width) + size_t(x)];
            return (Channel(p, 0) + Channel(p, 1) + Channel(p, 2)) / 3.0;
        };
        for (int y = 0; y < height / 25; ++y)
            for (int x = line - 3; x <= line + 2; ++x) {
                const double step = std::fabs(grey(x, y) - 0.5 * (grey(x - 2, y) + grey(x + 2, y)));
                ASSERT_LT(step, 12) << width << ": " << x << ", " << y;
            }
    }
}

}  // namespace
