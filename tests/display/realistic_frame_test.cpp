// realistic_frame_test.cpp - whole frames in realistic style on the software
// surface: day and night where the Sun says, the pictures kept at the map's
// size, the central meridian, the classic frame when a picture is damaged,
// and the Moon placed over the sub-lunar point and refreshed as the classic
// marker is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/realistic_pictures.h"
#include "platform/portable/embedded.h"
#include "tests/display/render_helpers.h"

namespace {

using render::At;

constexpr int64_t FullMoon2006 = 1160190000;  // 2006-10-07 03:00 UTC, a few hours from full

class RealisticFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = render::StartSaver(width, height, FullMoon2006, 256);
        surface = plat::GetDC(window);
        ResetRealisticFrameState();
        ResetRealisticMoonState();
    }
    void TearDown() override {
        portable::ClearEmbeddedOverride();
        plat::ReleaseDC(window, surface);
        ResetRealisticFrameState();
        ResetRealisticMoonState();
        render::StopSaver(window);
    }
    // The map pixel (window coordinates) at a latitude and east longitude,
    // for a map whose central meridian is centre.
    plat::Point PixelAt(const plat::Rect& map, double latitude, double longitude, double centre = 0) const {
        const int w = map.right - map.left, h = map.bottom - map.top;
        const double from = Reduce360(longitude - (centre - 180));
        return {map.left + int(from / 360 * w), map.top + std::min(h - 1, int((90 - latitude) / 180 * h))};
    }

    int width = 1200, height = 700;
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
};

TEST_F(RealisticFrameTest, DayAtTheSubSolarPointNightAtItsAntipode) {
    const plat::Rect map = MapRect;
    DrawRealisticFrame(window, &map, surface);
    EXPECT_EQ(MapWidth, map.right - map.left + 1);
    EXPECT_EQ(MapHeight, map.bottom - map.top + 1);
    EXPECT_NEAR(FrameJulianDate, render::JulianOfUnix(FullMoon2006), 1e-6);
    plat::Rect place{};
    ASSERT_NE(RealisticMapPixels(&place), nullptr);
    EXPECT_EQ(place.left, map.left);
    EXPECT_EQ(place.right, map.right);
    ASSERT_EQ(RealisticPictureWidth, map.right - map.left);
    ASSERT_EQ(RealisticPictureHeight, map.bottom - map.top);

    double latitude, longitude;
    SubSolarPoint(FrameJulianDate, &latitude, &longitude);
    auto picture = [&](const uint32_t* pixels, plat::Point p) {
        return pixels[size_t(p.y - map.top) * size_t(RealisticPictureWidth) + size_t(p.x - map.left)];
    };
    const plat::Point sun = PixelAt(map, latitude, longitude);
    const plat::Point antipode = PixelAt(map, -latitude, longitude + 180);
    // The Sun overhead shows the day picture (and the glint, over water);
    // its antipode, with the nearly full Moon about overhead there, the
    // ground dim in moonlight.
    const uint32_t day = picture(RealisticDay, sun) & 0xFFFFFF, shown = At(window, sun.x, sun.y);
    for (int c = 0; c < 3; ++c) EXPECT_GE(int((shown >> (8 * c)) & 0xFF), int((day >> (8 * c)) & 0xFF) - 1) << c;
    const uint32_t night = At(window, antipode.x, antipode.y);
    if ((picture(RealisticDay, antipode) >> 24) == 0) {
        for (int c = 0; c < 3; ++c) EXPECT_LE(int((night >> (8 * c)) & 0xFF), 40) << c;
    }

    // Black around the map but for the status line in the band above it.
    EXPECT_EQ(At(window, map.left, map.bottom), render::Black);
    EXPECT_EQ(At(window, map.right, map.top), render::Black);
    int text = 0;
    for (int y = map.top - LineHeight; y < map.top; ++y)
        for (int x = map.left; x < map.right; ++x) text += At(window, x, y) != render::Black;
    EXPECT_GT(text, 50);
}

TEST_F(RealisticFrameTest, PicturesAreKeptAtTheMapSizeAndRemadeForAnother) {
    plat::Rect map{10, 40, 10 + 600, 40 + 300};
    ASSERT_TRUE(DrawRealisticMap(surface, &map, FrameJulianDate));
    const uint32_t* day = RealisticDay;
    std::vector<uint32_t> first(RealisticDay, RealisticDay + 600 * 300);
    map = {200, 300, 200 + 600, 300 + 300};  // only the place changes
    ASSERT_TRUE(DrawRealisticMap(surface, &map, FrameJulianDate + 0.01));
    EXPECT_EQ(RealisticDay, day);
    EXPECT_EQ(std::memcmp(first.data(), RealisticDay, first.size() * 4), 0);
    map = {0, 20, 800, 420};
    ASSERT_TRUE(DrawRealisticMap(surface, &map, FrameJulianDate));
    EXPECT_EQ(RealisticPictureWidth, 800);
    EXPECT_EQ(RealisticPictureHeight, 400);
}

TEST_F(RealisticFrameTest, CentralMeridianTurnsTheMap) {
    // A map 1024 wide centred on 90 E shows at column x what the map centred
    // on 0 shows at column x + 256: the same pictures and the same shading,
    // shifted by a whole multiple of the dither's 8 columns.
    const plat::Rect map{0, 20, 1024, 20 + 512};
    std::vector<uint32_t> greenwich(1024 * 512), east(1024 * 512);
    auto grab = [&](std::vector<uint32_t>* out) {
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) (*out)[size_t(y * 1024 + x)] = At(window, x, 20 + y);
    };
    ASSERT_TRUE(DrawRealisticMap(surface, &map, FrameJulianDate));
    grab(&greenwich);
    SaverOptions.centreLongitude = 90;
    ASSERT_TRUE(DrawRealisticMap(surface, &map, FrameJulianDate));
    grab(&east);
    EXPECT_EQ(RealisticPictureCentre, 90);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            ASSERT_EQ(east[size_t(y * 1024 + x)], greenwich[size_t(y * 1024 + (x + 256) % 1024)]) << x << ", " << y;
}

TEST_F(RealisticFrameTest, DamagedPictureFallsBackToTheClassicFrame) {
    // The night picture cut short: no realistic map, the classic picture in
    // its place, its pixels day and night colours of the Earth picture.
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("night2048", "JPEG", &bytes, &size));
    const std::vector<uint8_t> cut(bytes, bytes + size / 3);
    portable::OverrideEmbedded("night2048", "JPEG", cut.data(), uint32_t(cut.size()));
    const plat::Rect map = MapRect;
    DrawRealisticFrame(window, &map, surface);
    plat::Rect place{};
    EXPECT_EQ(RealisticMapPixels(&place), nullptr);
    EXPECT_EQ(RealisticDay, nullptr);
    ASSERT_NE(EarthImage, nullptr);
    const auto* header = static_cast<const plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
    const auto* table = reinterpret_cast<const plat::RgbQuad*>(reinterpret_cast<const uint8_t*>(header) + 40);
    std::set<uint32_t> colours;
    for (int v = 0; v < 245; ++v) colours.insert(render::PixelOf(table[v]));
    for (int x = map.left; x < map.right; x += 37)
        for (int y = map.top; y < map.bottom; y += 29) EXPECT_EQ(colours.count(At(window, x, y)), 1u) << x << ", " << y;

    // The Moon over it is the classic marker.
    SaverOptions.showMoon = true;
    PlaceRealisticMoon(window, surface, &map, FrameJulianDate);
    EXPECT_NE(MoonIcon, nullptr);
}

TEST_F(RealisticFrameTest, MoonStandsOverTheSubLunarPointAndKeepsTheClassicRefresh) {
    SaverOptions.showMoon = true;
    const plat::Rect map = MapRect;
    DrawRealisticFrame(window, &map, surface);
    const double jd = FrameJulianDate;
    for (double centre : {0.0, -120.0}) {
        SaverOptions.centreLongitude = centre;
        ASSERT_TRUE(DrawRealisticMap(surface, &map, jd));
        LastPositionDate = -1e10;  // as every relayout does
        PlaceRealisticMoon(window, surface, &map, jd);
        double lambda, beta, distance, ra, dec;
        MoonPosition(jd, &lambda, &beta, &distance);
        EclipticToEquatorial(jd, lambda, beta, &ra, &dec);
        const plat::Point expected = PixelAt(map, dec, ra - 15 * GreenwichSiderealTime(jd), centre);
        EXPECT_NEAR(RealisticMoonCentre.x, expected.x, 1) << centre;
        EXPECT_NEAR(RealisticMoonCentre.y, expected.y, 1) << centre;
        // Nearly full: the disc's middle is the Moon's grey, not the map.
        const uint32_t middle = At(window, RealisticMoonCentre.x, RealisticMoonCentre.y);
        const int r = int(middle >> 16), g = int((middle >> 8) & 0xFF), b = int(middle & 0xFF);
        EXPECT_GT(r + g + b, 3 * 90) << centre;
        EXPECT_LT(std::abs(r - b), 40) << centre;
    }

    // The lit Moon is remade only when the date has moved on more than five
    // minutes; the position at every relayout.
    const double made = RealisticMoonPhaseDate;
    EXPECT_EQ(made, jd);
    LastPositionDate = -1e10;
    PlaceRealisticMoon(window, surface, &map, jd + 4.0 / 1440);
    EXPECT_EQ(RealisticMoonPhaseDate, made);
    EXPECT_EQ(LastPositionDate, jd + 4.0 / 1440);
    PlaceRealisticMoon(window, surface, &map, jd + 6.0 / 1440);
    EXPECT_EQ(RealisticMoonPhaseDate, jd + 6.0 / 1440);

    // Not drawn with the Moon off, nor in a preview.
    for (int off : {0, 1}) {
        ASSERT_TRUE(DrawRealisticMap(surface, &map, jd));
        const uint32_t before = At(window, RealisticMoonCentre.x, RealisticMoonCentre.y);
        LastPositionDate = -1e10;
        SaverOptions.showMoon = !off;
        plat::PreviewMode = off ? 0 : 1;
        PlaceRealisticMoon(window, surface, &map, jd);
        EXPECT_EQ(At(window, RealisticMoonCentre.x, RealisticMoonCentre.y), before) << off;
    }
    plat::PreviewMode = 0;
}

TEST(RealisticMoonShare, AboutTwoAndAHalfPerCentOfTheMapInAnyWindow) {
    // The nearly full Moon drawn over the saver's map in three windows: the
    // pixels it changes span 2.5% of the map's width (24 pixels at least).
    struct Case {
        int width, height;
    };
    const Case cases[] = {{640, 480}, {1280, 720}, {2560, 1440}};
    for (const Case& c : cases) {
        plat::Window window = render::StartSaver(c.width, c.height, FullMoon2006, 256);
        plat::Surface surface = plat::GetDC(window);
        ResetRealisticFrameState();
        ResetRealisticMoonState();
        const plat::Rect map = MapRect;
        DrawRealisticFrame(window, &map, surface);
        std::vector<uint32_t> before(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) before[size_t(y) * size_t(c.width) + size_t(x)] = At(window, x, y);
        SaverOptions.showMoon = true;
        LastPositionDate = -1e10;
        PlaceRealisticMoon(window, surface, &map, FrameJulianDate);
        int left = c.width, right = -1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (At(window, x, y) != before[size_t(y) * size_t(c.width) + size_t(x)]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const int mapWidth = map.right - map.left;
        const double expected = std::max(24.0, 0.025 * mapWidth);
        EXPECT_NEAR(right - left + 1, expected, 2.0) << c.width << "x" << c.height << ", map " << mapWidth;
        plat::ReleaseDC(window, surface);
        ResetRealisticFrameState();
        ResetRealisticMoonState();
        render::StopSaver(window);
    }
}

}  // namespace
