// frame_test.cpp - day and night on the map: the sub-solar column, the lit
// spans of image and vector mode, the unscaled and the stretched picture with
// its strip fallback, and whole frames rendered by the saver window procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/day_night_frame.h"
#include "display/saver_window.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/earth_image.h"
#include "mapdata/illumination.h"
#include "tests/display/render_helpers.h"

namespace {

using render::At;

// ---------------------------------------------------------------------------
// The sub-solar column.

TEST(DayNightFrame, SubSolarColumn) {
    struct Case {
        double rightAscension, siderealTime;
        int width;
        double x;
        int column;
    };
    const Case cases[] = {
        {89.98761641573913, 5.969667097821457, 2048, 180.44260994841727, 1026},
        {89.98761641573913, 5.969667097821457, 501, 180.44260994841727, 251},
        {10.0, 20.0, 2048, 250.0, 1422},  // x = -110 before the reduction
        {180.0, 0.0, 2048, 0.0, 0},
    };
    for (const Case& c : cases) {
        double x = -1;
        EXPECT_EQ(SubSolarColumn(c.rightAscension, c.siderealTime, c.width, &x), c.column);
        EXPECT_NEAR(x, c.x, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// Image mode: bit 7 of the picture.

// The picture's pixels and colour table, as the frame finds them.
struct Picture {
    uint8_t* pixels = nullptr;
    const plat::RgbQuad* colours = nullptr;
    int width = 0, height = 0, stride = 0;
    // Row i counted from the top.
    uint8_t* Row(int i) const { return pixels + size_t(height - 1 - i) * size_t(stride); }
};

Picture LockPicture() {
    Picture p;
    auto* header = static_cast<plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
    if (header == nullptr) return p;
    uint32_t colours = header->biClrUsed ? header->biClrUsed : 1u << header->biBitCount;
    p.colours = reinterpret_cast<const plat::RgbQuad*>(reinterpret_cast<uint8_t*>(header) + header->biSize);
    p.pixels = reinterpret_cast<uint8_t*>(header) + ((header->biSize + 4 * colours) & 0xFFFF);
    p.width = header->biWidth;
    p.height = header->biHeight;
    p.stride = (p.width + 3) & ~3;
    return p;
}

class ImageModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayModules();
        DisplayColours = 256;
        window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
        plat::SaverWindow = window;
        surface = plat::GetDC(window);
        LoadEarthImage();
        ASSERT_NE(EarthImage, nullptr);
        picture = LockPicture();
        ASSERT_EQ(picture.width, 2048);
        ASSERT_EQ(picture.height, 1024);
    }
    void TearDown() override {
        portable::FailStretchWiderThan(0);
        plat::ReleaseDC(window, surface);
        ReleaseDisplayResources();
        portable::DestroySoftwareWindow(window);
        plat::SaverWindow = nullptr;
        ResetDisplayModules();
    }
    // Draws with the whole picture at night but for entry at row.
    void DrawOneRow(int row, int entry, int column, const plat::Rect& map) {
        std::vector<IlluminationEntry> table(1024, -1);
        table[size_t(row)] = IlluminationEntry(entry);
        MapWidth = map.right - map.left + 1;
        MapHeight = map.bottom - map.top + 1;
        DrawIllumination(table.data(), surface, &map, column, MapWidth, MapHeight);
    }
    // The colour of picture pixel (x, y) as it shows with its current bit 7.
    uint32_t Shown(int x, int y) const { return render::PixelOf(picture.colours[picture.Row(y)[x]]); }

    int width = 560, height = 300;
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
    Picture picture;
};

// One row's lit span, as runs of columns [from, to); every other row of the
// picture stays wholly at night and the colour indices are kept.
TEST_F(ImageModeTest, LitSpansOfOneRow) {
    struct Run { int from, to; };
    struct Case {
        int entry, column;
        std::vector<Run> lit;
    };
    const Case cases[] = {
        {1316, 1026, {{368, 1685}}},                 // 1317 pixels around c
        {1316, 2044, {{0, 655}, {1386, 2048}}},      // runs past the last column
        {2048, 1024, {{0, 2048}}},                   // full width: u = 0
        {2048, 0, {{0, 2048}}},                      // full width from u = 1024
        {-1, 500, {}},                               // night
        {2, 500, {{499, 502}}},                      // the smallest span: 3 pixels
        {2, 0, {{0, 2}, {2047, 2048}}},              // around column 0
        {0, 2047, {{2047, 2048}}},                   // a zero entry lights c alone
    };
    const int row = 300;
    std::vector<uint8_t> before(size_t(picture.stride) * 1024);
    for (const Case& c : cases) {
        std::memcpy(before.data(), picture.pixels, before.size());
        DrawOneRow(row, c.entry, c.column, plat::Rect{20, 30, 170, 105});
        for (int y = 0; y < 1024; ++y) {
            const uint8_t* p = picture.Row(y);
            const uint8_t* q = before.data() + (picture.Row(y) - picture.pixels);
            for (int x = 0; x < 2048; ++x) {
                bool lit = false;
                if (y == row)
                    for (const Run& r : c.lit) lit = lit || (x >= r.from && x < r.to);
                ASSERT_EQ((p[x] & 0x80) != 0, lit) << "entry " << c.entry << " c " << c.column
                                                   << " row " << y << " column " << x;
                ASSERT_EQ(p[x] & 0x7F, q[x] & 0x7F);
            }
        }
    }
}

// A map rectangle of exactly the picture's size draws it unscaled: no stretch
// is asked for (a failing stretch changes nothing) and the picture lands 1:1.
// One pixel less each way is stretched, and so reaches the strip fallback.
TEST_F(ImageModeTest, ExactSizeDrawsUnscaled) {
    portable::ResizeSoftwareWindow(window, 2100, 1060);
    plat::ReleaseDC(window, surface);
    surface = plat::GetDC(window);
    portable::FailStretchWiderThan(1);

    const plat::Rect exact{5, 8, 5 + 2048, 8 + 1024};
    DrawOneRow(512, 1316, 1026, exact);
    EXPECT_EQ(StripCount, 1);
    for (int y = 0; y < 1024; y += 37)
        for (int x = 0; x < 2048; x += 41) ASSERT_EQ(At(window, 5 + x, 8 + y), Shown(x, y)) << x << "," << y;
    EXPECT_EQ(At(window, 5 + 2047, 8 + 512), Shown(2047, 512));
    EXPECT_EQ(At(window, 5 + 2048, 8 + 512), render::Black);
    EXPECT_EQ(At(window, 5 + 100, 8 + 1024), render::Black);

    const plat::Rect smaller{5, 8, 5 + 2047, 8 + 1023};
    DrawOneRow(512, 1316, 1026, smaller);
    EXPECT_GT(StripCount, 1);
}

// The stretched picture in StripCount strips: a failing strip (-1, or 0
// lines drawn) doubles the count and draws again, while each strip stays at
// least 2 pixels wide on the map and in the picture; the strips take no
// remainder.
TEST_F(ImageModeTest, StripFallback) {
    struct Case {
        int failWiderThan;  // 0: stretching never fails
        int failure;        // what a failing stretch returns
        int strips;         // StripCount afterwards, from 1
        int drawnColumns;   // m * (MapWidth / m), or 0 when every try failed
    };
    const Case cases[] = {
        {0, -1, 1, 501},    {2048, -1, 1, 501}, {2047, -1, 2, 500}, {1024, -1, 2, 500},
        {1000, -1, 4, 500}, {16, -1, 128, 384}, {8, -1, 256, 256},  {4, -1, 256, 0},
        {2, -1, 256, 0},    {1, -1, 256, 0},
        {2048, 0, 1, 501},  {2047, 0, 2, 500},  {1000, 0, 4, 500},  {16, 0, 128, 384},
        {4, 0, 256, 0},
    };
    const plat::Rect map{10, 10, 510, 260};  // MapWidth 501, MapHeight 251
    auto drawn = [&](int column) {
        for (int y = map.top; y < map.top + 251; ++y)
            if (At(window, map.left + column, y) != render::Black) return true;
        return false;
    };
    auto drawnWidth = [&]() {
        int n = 0;
        while (n < 520 && drawn(n)) ++n;
        for (int x = n; x < 510; ++x) EXPECT_FALSE(drawn(x)) << "column " << x;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fail above " << c.failWiderThan << " with "
                                        << c.failure);
        StripCount = 1;
        portable::FailStretchWiderThan(c.failWiderThan, c.failure);
        std::vector<IlluminationEntry> table(1024, 2048);  // all day: no black pixel
        MapWidth = 501;
        MapHeight = 251;
        DrawIllumination(table.data(), surface, &map, 1024, 501, 251);
        EXPECT_EQ(StripCount, c.strips);
        EXPECT_EQ(drawnWidth(), c.drawnColumns);
    }

    // The count reached stays for later frames and only grows.
    StripCount = 1;
    portable::FailStretchWiderThan(1000);
    DrawOneRow(0, 2048, 1024, map);
    ASSERT_EQ(StripCount, 4);
    portable::FailStretchWiderThan(0);
    DrawOneRow(0, 2048, 1024, map);
    EXPECT_EQ(StripCount, 4);
    EXPECT_TRUE(drawn(499));
    EXPECT_FALSE(drawn(500));
    portable::FailStretchWiderThan(100);
    DrawOneRow(0, 2048, 1024, map);
    EXPECT_EQ(StripCount, 32);  // 64 source columns a strip
}

// ---------------------------------------------------------------------------
// Vector mode: inverted spans on the window.

TEST(DayNightFrameVector, InvertedSpansOfOneRow) {
    ResetDisplayModules();
    DisplayColours = 16;
    plat::Window window = portable::CreateSoftwareWindow(520, 280, ScreenSaverProc);
    plat::SaverWindow = window;
    plat::Surface surface = plat::GetDC(window);
    const plat::Rect map{10, 20, 510, 270};  // 500 by 250: MapWidth 501, MapHeight 251
    const uint32_t ground = 0x4080C0;

    struct Run { int from, to; };
    struct Case {
        int row, entry, column;
        std::vector<Run> inverted;  // map columns
    };
    const Case cases[] = {
        {0, 501, 0, {{0, 500}}},                  // wraps: 251-499 and 0-250, the base map's 500 columns
        {1, 501, 250, {{0, 500}}},                // no wrap: ends on the base map's last column
        {2, 300, 300, {{150, 450}}},
        {3, 300, 100, {{0, 250}, {451, 500}}},    // wraps: 299 pixels
        {4, 2, 0, {{0, 1}}},                      // starts on column 500 and wraps: 1 pixel
        {5, 2, 250, {{249, 251}}},
        {7, 2, 500, {{499, 500}}},                // reaches column 500: 1 pixel
        {8, 4, 499, {{497, 500}}},                // likewise: 3 pixels
        {6, -1, 250, {}},
        {249, 300, 300, {{150, 450}}},            // the base map's last row
        {250, 501, 250, {}},                      // the table's last entry is not used
    };
    for (const Case& c : cases) {
        plat::Brush brush = plat::CreateSolidBrush(plat::Rgb(0x40, 0x80, 0xC0));
        plat::Rect all{0, 0, 520, 280};
        plat::FillRect(surface, &all, brush);
        plat::DeleteObject(brush);
        std::vector<IlluminationEntry> table(251, -1);
        table[size_t(c.row)] = IlluminationEntry(c.entry);
        MapWidth = 501;
        MapHeight = 251;
        DrawIllumination(table.data(), surface, &map, c.column, 501, 251);
        for (int y = 0; y < 280; ++y) {
            for (int x = 0; x < 520; ++x) {
                bool inverted = false;
                if (y == map.top + c.row)
                    for (const Run& r : c.inverted)
                        inverted = inverted || (x - map.left >= r.from && x - map.left < r.to);
                ASSERT_EQ(At(window, x, y), inverted ? render::Complement(ground) : ground)
                    << "row " << c.row << " entry " << c.entry << " c " << c.column << " at " << x << "," << y;
            }
        }
    }
    plat::ReleaseDC(window, surface);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
}

// ---------------------------------------------------------------------------
// Whole frames from the saver window procedure, in image mode.

enum class Polar { Day, Night, Mixed };

struct Season {
    const char* name;
    int64_t unixSeconds;
    const char* tz;
    Polar top, bottom;
};

const Season Seasons[] = {
    {"June solstice 2006", 1150892760, "JST-9", Polar::Day, Polar::Night},
    {"March equinox 2006", 1142879160, "UTC", Polar::Mixed, Polar::Mixed},
    {"December solstice 2006", 1166746920, "EST5EDT,M3.2.0,M11.1.0", Polar::Night, Polar::Day},
};

void PrintTo(const Season& s, std::ostream* out) { *out << s.name; }

class RenderedFrame : public ::testing::TestWithParam<Season> {};

TEST_P(RenderedFrame, ImageMode) {
    const Season& s = GetParam();
    const int width = 301, height = 201;
    plat::Window window = render::StartSaver(width, height, s.unixSeconds, 256, s.tz);
    ASSERT_NE(EarthImage, nullptr);

    // The frame's time is the UTC clock, whatever the zone.
    const double jd = render::JulianOfUnix(s.unixSeconds);
    EXPECT_NEAR(FrameJulianDate, jd, 1e-6);
    double ra, dec, radius, longitude;
    SunPosition(jd, &ra, &dec, &radius, &longitude);
    const int c = SubSolarColumn(ra, GreenwichSiderealTime(jd), 2048, nullptr);

    const plat::Rect map = MapRect;
    ASSERT_EQ(MapWidth, map.right - map.left + 1);
    ASSERT_EQ(MapHeight, map.bottom - map.top + 1);
    const int mw = MapWidth, mh = MapHeight;

    // The picture's bit 7 is the table, row for row.
    std::vector<IlluminationEntry> table(1024);
    ComputeIllumination(table.data(), 2048, 1024, dec);
    Picture picture = LockPicture();
    auto lit = [&](int row, int column) {
        int n = table[size_t(row)];
        if (n < 0) return false;
        int u = ((2048 - n / 2 + c) % 2048 + 2048) % 2048;
        return ((column - u) % 2048 + 2048) % 2048 <= n;
    };
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 2048; ++x)
            ASSERT_EQ((picture.Row(y)[x] & 0x80) != 0, lit(y, x)) << "picture " << x << "," << y;

    // Every map pixel shows the colour of a picture pixel that nearest-pixel
    // scaling can pick for it.
    auto shownAt = [&](int x, int y) { return render::PixelOf(picture.colours[picture.Row(y)[x]]); };
    for (int y = 0; y < mh; ++y) {
        int r0 = y * 1024 / mh, r1 = std::min(1023, (y + 1) * 1024 / mh);
        for (int x = 0; x < mw; ++x) {
            int c0 = x * 2048 / mw, c1 = std::min(2047, (x + 1) * 2048 / mw);
            uint32_t p = At(window, map.left + x, map.top + y);
            bool found = false;
            for (int r = r0; r <= r1 && !found; ++r)
                for (int k = c0; k <= c1 && !found; ++k) found = shownAt(k, r) == p;
            ASSERT_TRUE(found) << s.name << ": map pixel " << x << "," << y;
        }
    }

    // Day and night colours: entries 128-244 and 0-116 of the colour table.
    auto isDay = [&](uint32_t p) {
        for (int v = 128; v <= 244; ++v)
            if (render::PixelOf(picture.colours[v]) == p) return true;
        return false;
    };
    auto isNight = [&](uint32_t p) {
        for (int v = 0; v <= 116; ++v)
            if (render::PixelOf(picture.colours[v]) == p) return true;
        return false;
    };
    auto mapPixel = [&](double column, double row) {
        int x = std::clamp(int(column), 0, mw - 1), y = std::clamp(int(row), 0, mh - 1);
        return At(window, map.left + x, map.top + y);
    };
    // The sub-solar point and its antipode.
    const double sx = c * double(mw) / 2048.0, sy = (90.0 - dec) / 180.0 * mh;
    uint32_t sub = mapPixel(sx, sy);
    EXPECT_TRUE(isDay(sub) && !isNight(sub)) << s.name;
    uint32_t anti = mapPixel(std::fmod(sx + mw / 2.0, mw), (90.0 + dec) / 180.0 * mh);
    EXPECT_TRUE(isNight(anti) && !isDay(anti)) << s.name;

    // The polar rows, as the season says.
    auto rowIs = [&](int y, Polar polar) {
        for (int x = 0; x < mw; ++x) {
            uint32_t p = At(window, map.left + x, map.top + y);
            if (polar == Polar::Day && !isDay(p)) return false;
            if (polar == Polar::Night && !isNight(p)) return false;
        }
        return true;
    };
    if (s.top != Polar::Mixed) {
        EXPECT_TRUE(rowIs(0, s.top)) << s.name;
    }
    if (s.bottom != Polar::Mixed) {
        EXPECT_TRUE(rowIs(mh - 1, s.bottom)) << s.name;
    }
    if (s.top == Polar::Mixed) {
        // At the equinox the equator's row is lit for about half its length.
        int day = 0;
        for (int x = 0; x < mw; ++x) day += isDay(At(window, map.left + x, map.top + mh / 2)) ? 1 : 0;
        EXPECT_NEAR(day, mw / 2, 3) << s.name;
    }

    // The status line: green text in the band of LineHeight rows directly
    // above the map, and no green anywhere else.
    ASSERT_GT(LineHeight, 0);
    ASSERT_GE(map.top - LineHeight, 0);
    int inBand = 0, outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (At(window, x, y) != render::PureGreen) continue;
            if (y >= map.top - LineHeight && y < map.top) {
                ++inBand;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inBand, 10) << s.name;
    EXPECT_EQ(outside, 0) << s.name;

    render::StopSaver(window);
}

INSTANTIATE_TEST_SUITE_P(Seasons, RenderedFrame, ::testing::ValuesIn(Seasons),
                         [](const ::testing::TestParamInfo<Season>& p) {
                             std::string n = p.param.name;
                             std::string out;
                             for (char ch : n) if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
                             return out;
                         });

// A map with no rows gets no table: the frame skips day and night and still
// keeps its time.
TEST(DayNightFrame, EmptyMapSkipsTheDrawing) {
    ResetDisplayModules();
    DisplayColours = 16;
    portable::SetTimeZone("UTC");
    portable::SetTestClock(1150892760, 0);
    plat::Window window = portable::CreateSoftwareWindow(40, 40, ScreenSaverProc);
    plat::SaverWindow = window;
    plat::Surface surface = plat::GetDC(window);
    const plat::Rect empty{10, 20, 5, 10};  // right < left, bottom < top
    DrawEarthFrame(window, &empty, surface);
    EXPECT_EQ(MapWidth, -4);
    EXPECT_EQ(MapHeight, -9);
    EXPECT_NEAR(FrameJulianDate, render::JulianOfUnix(1150892760), 1e-6);
    plat::ReleaseDC(window, surface);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
}

}  // namespace
