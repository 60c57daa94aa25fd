// whole_map_test.cpp - the whole map as one picture on the software surface:
// where each fit puts it, the classic picture pixel for pixel and turned to
// a central meridian, the realistic map as the realistic frame shades it,
// the Moon, and what happens on a surface of 256 colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/whole_map.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/realistic_pictures.h"
#include "platform/portable/embedded.h"
#include "tests/display/render_helpers.h"

namespace {

using render::At;

constexpr double Solstice = 2453908.25;  // 2006-06-21 18:00 UT
constexpr MapStyle Classic = MapStyle::Classic, Realistic = MapStyle::Realistic;
constexpr MapFit Stretch = MapFit::Stretch, Contain = MapFit::Contain, Cover = MapFit::Cover;

// The drawing's options of a test.
MapOptions Options(MapStyle style, double centre, MapFit fit, bool moon) {
    MapOptions options;
    options.style = style;
    options.centreLongitude = centre;
    options.fit = fit;
    options.showMoon = moon;
    return options;
}

class WholeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayModules();
        portable::SetDisplayDepth(32);
    }
    void TearDown() override {
        if (window != nullptr) {
            plat::ReleaseDC(window, surface);
            portable::DestroySoftwareWindow(window);
        }
        ReleaseWholeMap();
        portable::SetDisplayDepth(32);
        ResetDisplayModules();
    }
    void Open(int width, int height) {
        if (window != nullptr) {
            plat::ReleaseDC(window, surface);
            portable::DestroySoftwareWindow(window);
        }
        window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
        surface = plat::GetDC(window);
    }
    std::vector<uint32_t> Pixels(int width, int height) const {
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out[size_t(y) * size_t(width) + size_t(x)] = At(window, x, y);
        return out;
    }
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
};

TEST(WholeMapPlace, EachFitPutsTheMapWhereItSays) {
    struct Case { int width, height; MapFit fit; plat::Rect map; };
    const Case cases[] = {
        {1920, 1080, Stretch, {0, 0, 1920, 1080}},
        {1920, 1080, Contain, {0, 60, 1920, 1020}},     // letterboxed above and below
        {1920, 1080, Cover, {-120, 0, 2040, 1080}},     // cropped left and right
        {3000, 1000, Contain, {500, 0, 2500, 1000}},    // pillarboxed
        {3000, 1000, Cover, {0, -250, 3000, 1250}},
        {2048, 1024, Contain, {0, 0, 2048, 1024}},      // 2:1 is the map itself
        {2048, 1024, Cover, {0, 0, 2048, 1024}},
        {1, 1, Contain, {0, 0, 1, 1}},                  // never less than a pixel
        {1, 1, Cover, {-0, 0, 2, 1}},
        {640, 480, MapFit(7), {0, 0, 640, 480}},        // an unknown fit stretches
    };
    for (const Case& c : cases) {
        plat::Rect map{};
        WholeMapPlace(c.width, c.height, c.fit, &map);
        const int fit = int(c.fit);
        EXPECT_EQ(map.left, c.map.left) << c.width << "x" << c.height << " fit " << fit;
        EXPECT_EQ(map.top, c.map.top) << c.width << "x" << c.height << " fit " << fit;
        EXPECT_EQ(map.right, c.map.right) << c.width << "x" << c.height << " fit " << fit;
        EXPECT_EQ(map.bottom, c.map.bottom) << c.width << "x" << c.height << " fit " << fit;
    }
}

// At 2048 x 1024 the classic whole map is the Earth picture itself with the
// day bits of the date, its columns turned for the central meridian.
TEST_F(WholeMapTest, ClassicIsThePictureOneForOneTurnedToTheCentre) {
    Open(2048, 1024);
    for (const double centre : {0.0, 90.0, -180.0, -45.3}) {
        ASSERT_TRUE(DrawWholeMap(surface, 2048, 1024, Options(Classic, centre, Stretch, false), Solstice)) << centre;
        ASSERT_NE(EarthImage, nullptr);
        auto* header = static_cast<plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
        const auto* table = reinterpret_cast<const plat::RgbQuad*>(reinterpret_cast<const uint8_t*>(header) + 40);
        const uint8_t* pixels = EarthPicturePixels(header);
        const int shift = int(std::lround(centre / 360 * 2048) + 2048) % 2048;
        int wrong = 0, day = 0;
        for (int y = 0; y < 1024; y += 3) {
            for (int x = 0; x < 2048; x += 3) {
                const uint8_t index = pixels[size_t(1023 - y) * 2048 + size_t((x + shift) % 2048)];
                day += index >= 128;
                wrong += At(window, x, y) != render::PixelOf(table[index]);
            }
        }
        EXPECT_EQ(wrong, 0) << centre;
        EXPECT_GT(day, 40000) << centre;  // the June day covers much of the picture
    }
}

TEST_F(WholeMapTest, FitsFillWhatTheyShould) {
    // Contain: black bands above and below a picture of 2:1; cover and
    // stretch: no black row or column at all, the Sun's day somewhere.
    const int width = 640, height = 480;
    Open(width, height);
    for (const MapFit fit : {Stretch, Contain, Cover}) {
        SCOPED_TRACE(int(fit));
        const plat::Rect frame{0, 0, width, height};
        plat::Brush brush = plat::CreateSolidBrush(plat::Rgb(255, 255, 255));
        plat::FillRect(surface, &frame, brush);
        plat::DeleteObject(brush);
        ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(Classic, 0, fit, false), Solstice));
        plat::Rect map{};
        WholeMapPlace(width, height, fit, &map);
        for (int y = 0; y < height; ++y) {
            int black = 0, white = 0;
            for (int x = 0; x < width; ++x) {
                black += At(window, x, y) == render::Black;
                white += At(window, x, y) == 0xFFFFFF;
            }
            const bool outside = y < map.top || y >= map.bottom;
            EXPECT_EQ(white, 0) << " row " << y;
            if (outside) EXPECT_EQ(black, width) << " row " << y;
            else EXPECT_LT(black, width) << " row " << y;
        }
    }
}

// The realistic whole map is the realistic frame's shading at the map's
// size; cover draws the middle of the wider map, and a surface of 256
// colours gets the classic picture.
TEST_F(WholeMapTest, RealisticIsTheShadedMapAndClassicAt256Colours) {
    const int width = 600, height = 400;
    Open(width, height);
    ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(Realistic, 30, Cover, false), Solstice));
    plat::Rect place{};
    const uint32_t* shaded = RealisticMapPixels(&place);
    ASSERT_NE(shaded, nullptr);
    EXPECT_EQ(place.left, -100);
    EXPECT_EQ(place.right, 700);
    EXPECT_EQ(RealisticPictureCentre, 30);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wrong += At(window, x, y) != shaded[size_t(height - 1 - y) * 800 + size_t(x + 100)];
    EXPECT_EQ(wrong, 0);
    const std::vector<uint32_t> realistic = Pixels(width, height);

    // The same map by the realistic frame's own drawing, at the saver
    // window's central meridian.
    SaverOptions.centreLongitude = 30;
    const plat::Rect map{-100, 0, 700, 400};
    ASSERT_TRUE(DrawRealisticMap(surface, &map, Solstice));
    EXPECT_EQ(Pixels(width, height), realistic);

    portable::SetDisplayDepth(8);
    Open(width, height);
    ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(Realistic, 0, Stretch, false), Solstice));
    std::vector<uint32_t> eight = Pixels(width, height);
    ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(Classic, 0, Stretch, false), Solstice));
    EXPECT_EQ(Pixels(width, height), eight);
}

TEST_F(WholeMapTest, MoonStandsOverTheSubLunarPoint) {
    const int width = 1024, height = 512;
    double lambda, beta, distance, ra, dec;
    MoonPosition(Solstice, &lambda, &beta, &distance);
    EclipticToEquatorial(Solstice, lambda, beta, &ra, &dec);
    const double fromLeft = Reduce360(MapLongitude(ra, GreenwichSiderealTime(Solstice)) - 60);
    const int column = MapColumn(width, fromLeft), row = MapRow(height, dec);
    Open(width, height);
    for (const MapStyle style : {Classic, Realistic}) {
        SCOPED_TRACE(int(style));
        ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(style, 60, Stretch, false), Solstice));
        const std::vector<uint32_t> without = Pixels(width, height);
        ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(style, 60, Stretch, true), Solstice));
        const std::vector<uint32_t> with = Pixels(width, height);
        // What the Moon changed lies in a square around the sub-lunar pixel:
        // the icon's 32 pixels from its column 16, row 13, or the lit disc.
        const int reach = style == Classic ? 18 : WholeMapMoonSize(width, height, MapFit::Stretch) / 2 + 1;
        int changed = 0, astray = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (with[size_t(y) * width + x] == without[size_t(y) * width + x]) continue;
                ++changed;
                astray += std::abs(x - column) > reach || std::abs(y - row) > reach;
            }
        }
        EXPECT_GT(changed, 100);
        EXPECT_EQ(astray, 0);
    }
}

// The options as the stored setting gives them draw as the setting says, also
// in a program that has made no saver window (a wallpaper's): the setting's
// key is named all the same.
TEST_F(WholeMapTest, StoredSettingDecidesTheMoon) {
    const int width = 512, height = 256;
    const std::string settings = "/tmp/terralume-whole-map-" + std::to_string(getpid()) + ".conf";
    Open(width, height);
    for (const int stored : {0, 1}) {
        ASSERT_TRUE(DrawWholeMap(surface, width, height, Options(Classic, 0, Stretch, stored != 0), Solstice));
        const std::vector<uint32_t> expected = Pixels(width, height);
        ReleaseWholeMap();
        ResetDisplayModules();
        FILE* file = std::fopen(settings.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "ShowMoon=%d\n", stored);
        std::fclose(file);
        portable::SetSettingsFile(settings.c_str());
        MapOptions options;
        MapOptionsFromSetting(&options);
        portable::SetSettingsFile(nullptr);
        ASSERT_TRUE(DrawWholeMap(surface, width, height, options, Solstice));
        EXPECT_EQ(Pixels(width, height), expected) << "stored ShowMoon " << stored;
    }
    std::remove(settings.c_str());
}

// The realistic whole map drawn once into three-byte pixels, a band at a
// time straight from the sources, is pixel for pixel what DrawWholeMap
// shows from its kept pictures: every fit, the Moon, the lines, a centre
// off the pictures' columns, both pairs of pictures, the pictures' own size
// (copied, not filtered) and maps of many bands. Every pixel is written.
TEST_F(WholeMapTest, DrawnOnceIntoMemoryIsWhatTheSurfaceShows) {
    struct Case {
        int width, height;
        MapFit fit;
        double centre;
        bool lines, moon;
        double julianDate;
    };
    const Case cases[] = {
        {600, 400, Cover, 30, 0, 1, Solstice},
        {640, 200, Contain, -120.5, 1, 1, Solstice + 0.3},
        {513, 257, Stretch, 0, 0, 1, 2461120.5},  // 2026-03-20 00:00 UT
        {2048, 1024, Stretch, 0, 0, 1, Solstice},
        {2100, 1000, Stretch, 150, 1, 0, 2461395.25},  // 2026-12-20 18:00 UT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fit " << int(c.fit));
        MapOptions options = Options(Realistic, c.centre, c.fit, c.moon);
        options.twilightLines = c.lines;
        Open(c.width, c.height);
        ASSERT_TRUE(DrawWholeMap(surface, c.width, c.height, options, c.julianDate));
        const std::vector<uint32_t> expected = Pixels(c.width, c.height);
        ReleaseWholeMap();
        const size_t stride = 3 * size_t(c.width) + 5;
        std::vector<uint8_t> pixels(stride * size_t(c.height), 0x5A);
        ASSERT_TRUE(DrawWholeMapPixels(pixels.data(), stride, c.width, c.height, options, c.julianDate));
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = pixels.data() + size_t(y) * stride + 3 * size_t(x);
                wrong += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != expected[size_t(y) * c.width + x];
            }
        EXPECT_EQ(wrong, 0);
    }

    // Another style, or a damaged picture: nothing drawn here, the surface's
    // drawing serves.
    std::vector<uint8_t> pixels(3 * 64 * 32);
    EXPECT_FALSE(DrawWholeMapPixels(pixels.data(), 3 * 64, 64, 32, Options(Classic, 0, Stretch, false), Solstice));
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("night2048", "JPEG", &bytes, &size));
    const std::vector<uint8_t> cut(bytes, bytes + size / 2);
    portable::OverrideEmbedded("night2048", "JPEG", cut.data(), uint32_t(cut.size()));
    EXPECT_FALSE(DrawWholeMapPixels(pixels.data(), 3 * 64, 64, 32, Options(Realistic, 0, Stretch, false), Solstice));
    portable::ClearEmbeddedOverride();
}

TEST_F(WholeMapTest, BadSizesDrawNothing) {
    Open(4, 4);
    for (const int side : {0, -1, 16385}) {
        EXPECT_FALSE(DrawWholeMap(surface, side, 4, Options(Classic, 0, Stretch, false), Solstice)) << side;
        EXPECT_FALSE(DrawWholeMap(surface, 4, side, Options(Realistic, 0, Stretch, false), Solstice)) << side;
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(window, x, y), render::Black);
}

}  // namespace
