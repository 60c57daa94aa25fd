// moon_marker_test.cpp - the Moon icon's shading, its place over the
// sub-lunar point, its refresh, and when it is not drawn, on the software
// surface.
#include <gtest/gtest.h>

#include <cmath>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/settings_dialog.h"
#include "ephemeris/angles.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/time_scales.h"
#include "platform/portable/portable.h"
#include "tests/display/render_helpers.h"

namespace {

constexpr uint32_t Background = 0x000000FF;  // pure blue, 0x00RRGGBB
constexpr uint32_t PureRed = 0x00FF0000;
constexpr double Minute = 1.0 / 1440.0;
constexpr double Second = 1.0 / 86400.0;

intptr_t QuietProc(plat::Window, unsigned, uintptr_t, intptr_t) { return 0; }

// Bit of MoonIconMask for a pixel: true where the screen shows through.
bool Transparent(int column, int row) {
    return (MoonIconMask[row * 4 + column / 8] >> (7 - column % 8)) & 1;
}

class MoonMarkerTest : public testing::Test {
protected:
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
    plat::Rect map = {40, 30, 40 + 512, 30 + 256};  // 513 by 257 with both edges

    void SetUp() override {
        ResetMoonMarkerState();
        SaverOptions.showMoon = true;
        plat::PreviewMode = 0;
        MapWidth = 513;
        MapHeight = 257;
        window = portable::CreateSoftwareWindow(620, 320, QuietProc);
        surface = plat::GetDC(window);
        Clear();
    }

    void TearDown() override {
        ResetMoonMarkerState();
        SaverOptions.showMoon = true;
        plat::PreviewMode = 0;
        plat::ReleaseDC(window, surface);
        portable::DestroySoftwareWindow(window);
    }

    void Clear() {
        plat::Brush brush = plat::CreateSolidBrush(plat::Rgb(0, 0, 255));
        const plat::Rect all = {0, 0, 620, 320};
        plat::FillRect(surface, &all, brush);
        plat::DeleteObject(brush);
        plat::Rect damage;
        portable::TakeDamage(window, &damage);
    }

    uint32_t Pixel(int x, int y) const {
        const portable::Framebuffer fb = portable::WindowPixels(window);
        return fb.pixels[y * fb.stride + x] & 0x00FFFFFF;
    }

    bool Untouched() {
        plat::Rect damage;
        return !portable::TakeDamage(window, &damage);
    }

    // The icon for phase p drawn at the window's top-left corner.
    void DrawIconFor(double phase) {
        BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, phase);
        ASSERT_NE(MoonIcon, nullptr);
        Clear();
        plat::DrawIcon(surface, 0, 0, MoonIcon);
    }

    // The map longitude (0..360 from 180 W) of the sub-lunar point.
    static double MapLongitude(double julianDate) {
        double longitude, latitude, distance, ra, dec;
        MoonPosition(julianDate, &longitude, &latitude, &distance);
        EclipticToEquatorial(julianDate, longitude, latitude, &ra, &dec);
        return Reduce360(ra - 15.0 * GreenwichSiderealTime(julianDate) + 180.0);
    }
};

}  // namespace

// Rows of the disc at a phase: the disc pixels from firstKept to lastKept keep
// the picture (never black), the others are blackened.
TEST_F(MoonMarkerTest, ShadingRows) {
    struct Case { double phase; int row, firstKept, lastKept; };
    const Case cases[] = {
        {0.0, 14, 30, 30},   // new Moon: the one kept column lies outside the disc
        {0.0, 13, 29, 29},
        {0.0, 15, 29, 29},
        {0.5, 14, 2, 30},    // full: only what lies outside the disc
        {0.5, 1, 10, 21},
        {0.5, 27, 10, 21},
        {0.25, 14, 16, 30},  // first quarter: left half dark up to column 15
        {0.75, 14, 2, 16},   // last quarter: dark from column 17 on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " row " << c.row);
        DrawIconFor(c.phase);
        for (int column = 0; column < 32; ++column) {
            const uint32_t pixel = Pixel(column, c.row);
            if (Transparent(column, c.row)) {
                EXPECT_EQ(pixel, Background) << "column " << column;
            } else if (column >= c.firstKept && column <= c.lastKept) {
                EXPECT_NE(pixel, 0u) << "column " << column;
            } else {
                EXPECT_EQ(pixel, 0u) << "column " << column;
            }
        }
    }
}

TEST_F(MoonMarkerTest, FullMoonKeepsTheWholeDiscAndTheMapShowsAround) {
    DrawIconFor(0.5);
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 32; ++column) {
            SCOPED_TRACE(testing::Message() << column << "," << row);
            if (Transparent(column, row)) {
                ASSERT_EQ(Pixel(column, row), Background);
            } else {
                ASSERT_NE(Pixel(column, row), 0u);
            }
        }
    }
}

TEST_F(MoonMarkerTest, RedPixelAlwaysPaintedOver) {
    const double phases[] = {0.05, 0.25, 0.4, 0.5, 0.6, 0.7};
    for (double phase : phases) {
        SCOPED_TRACE(phase);
        DrawIconFor(phase);
        EXPECT_NE(Pixel(20, 14), PureRed);
        if (phase >= 0.25 && phase <= 0.6) {  // lit there: the right neighbour's colour
            EXPECT_EQ(Pixel(20, 14), Pixel(21, 14));
        }
    }
}

TEST_F(MoonMarkerTest, CornerOnTheMap) {
    struct Case { double mapLongitude, declination; int x, y; };  // x, y from the map's corner
    const Case cases[] = {
        {180, 0, 240, 115},      // map column 256, row 128
        {180, 28.5, 240, 74},    // row 87
        {180, -28.5, 240, 156},  // row 169
        {0, 0, -16, 115},        // column 0: reaches 16 pixels past the left edge
        {359.9, 0, 496, 115},    // column 512: past the right edge, not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mapLongitude << " " << c.declination);
        const plat::Point corner = MoonIconCorner(&map, 513, 257, c.mapLongitude, c.declination);
        EXPECT_EQ(corner.x, map.left + c.x);
        EXPECT_EQ(corner.y, map.top + c.y);
    }
}

TEST_F(MoonMarkerTest, PlacedOverTheSubLunarPoint) {
    const double t = 2453736.5;
    PlaceMoonMarker(window, surface, &map, t);
    double longitude, latitude, distance, ra, dec;
    MoonPosition(t, &longitude, &latitude, &distance);
    EclipticToEquatorial(t, longitude, latitude, &ra, &dec);
    const plat::Point corner = MoonIconCorner(&map, 513, 257, MapLongitude(t), dec);
    EXPECT_EQ(MoonMarkerPos.x, corner.x);
    EXPECT_EQ(MoonMarkerPos.y, corner.y);
    // Drawn there: the disc's pixels changed, the corners outside it did not.
    EXPECT_NE(Pixel(corner.x + 16, corner.y + 14), Background);
    EXPECT_EQ(Pixel(corner.x, corner.y), Background);
    EXPECT_EQ(Pixel(corner.x + 31, corner.y + 31), Background);
}

TEST_F(MoonMarkerTest, PastTheMapsEdgeWithoutWrapping) {
    // A minute at which the Moon stands over the map's western edge.
    double t = 2453736.5;
    while (MapLongitude(t) >= 0.5) {
        t += Minute;
    }
    PlaceMoonMarker(window, surface, &map, t);
    EXPECT_EQ(MoonMarkerPos.x, map.left - 16);
    int drawnLeftOfMap = 0;
    for (int row = 0; row < 32; ++row) {
        for (int column = 0; column < 16; ++column) {
            if (!Transparent(column, row) &&
                Pixel(MoonMarkerPos.x + column, MoonMarkerPos.y + row) != Background) {
                ++drawnLeftOfMap;
            }
        }
    }
    EXPECT_GT(drawnLeftOfMap, 150);
    for (int y = map.top; y <= map.bottom; ++y) {
        for (int x = map.right - 20; x < 620; ++x) {
            ASSERT_EQ(Pixel(x, y), Background) << x << "," << y;
        }
    }
}

TEST_F(MoonMarkerTest, IconRemadeOnlyAfterMoreThanFiveMinutes) {
    const double t = 2451545.0;
    PlaceMoonMarker(window, surface, &map, t);
    const plat::Icon first = MoonIcon;
    ASSERT_NE(first, nullptr);
    const int objects = portable::LiveObjectCount();

    PlaceMoonMarker(window, surface, &map, t + 4 * Minute);
    EXPECT_EQ(MoonIcon, first);
    EXPECT_EQ(LastPhaseDate, t);

    PlaceMoonMarker(window, surface, &map, t + 5 * Minute + Second);
    EXPECT_NE(MoonIcon, first);
    EXPECT_NE(MoonIcon, nullptr);
    EXPECT_EQ(LastPhaseDate, t + 5 * Minute + Second);
    EXPECT_EQ(portable::LiveObjectCount(), objects);  // the old icon went, nothing leaked
}

TEST_F(MoonMarkerTest, PositionRecomputedOnlyAfterMoreThanAMinute) {
    const double t = 2451545.0;
    PlaceMoonMarker(window, surface, &map, t);
    const plat::Point placed = MoonMarkerPos;
    const plat::Point sentinel = {-999, -999};

    MoonMarkerPos = sentinel;
    PlaceMoonMarker(window, surface, &map, t + 30 * Second);
    EXPECT_EQ(MoonMarkerPos.x, sentinel.x);
    EXPECT_EQ(MoonMarkerPos.y, sentinel.y);

    PlaceMoonMarker(window, surface, &map, t + Minute + Second);
    EXPECT_NE(MoonMarkerPos.x, sentinel.x);
    EXPECT_NEAR(MoonMarkerPos.x, placed.x, 2);

    // A relayout forces it.
    MoonMarkerPos = sentinel;
    LastPositionDate = -1e10;
    PlaceMoonMarker(window, surface, &map, t + Minute + 2 * Second);
    EXPECT_NE(MoonMarkerPos.x, sentinel.x);
}

TEST_F(MoonMarkerTest, MadeAndPlacedButNotDrawnInPreview) {
    plat::PreviewMode = 1;
    PlaceMoonMarker(window, surface, &map, 2451545.0);
    EXPECT_NE(MoonIcon, nullptr);
    EXPECT_EQ(LastPhaseDate, 2451545.0);
    EXPECT_EQ(LastPositionDate, 2451545.0);
    EXPECT_TRUE(Untouched());
}

TEST_F(MoonMarkerTest, NothingWithTheMoonOff) {
    SaverOptions.showMoon = false;
    PlaceMoonMarker(window, surface, &map, 2451545.0);
    EXPECT_EQ(MoonIcon, nullptr);
    EXPECT_EQ(LastPhaseDate, -1e10);
    EXPECT_EQ(LastPositionDate, -1e10);
    EXPECT_TRUE(Untouched());

    // An icon made earlier is not drawn either.
    SaverOptions.showMoon = true;
    PlaceMoonMarker(window, surface, &map, 2451545.0);
    Clear();
    SaverOptions.showMoon = false;
    DrawMoonIcon(surface);
    EXPECT_TRUE(Untouched());
}

TEST_F(MoonMarkerTest, MissingPictureKeepsThePreviousIcon) {
    const int before = portable::LiveObjectCount();
    BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, 0.3);
    const plat::Icon icon = MoonIcon;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before + 1);  // the icon, and nothing else

    BuildMoonPhaseIcon(surface, "no such picture", 32, 16, 14, 14, 0.6);
    EXPECT_EQ(MoonIcon, icon);
    EXPECT_EQ(portable::LiveObjectCount(), before + 1);

    ResetMoonMarkerState();
    EXPECT_EQ(MoonIcon, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before);
}

// Whole relayouts by the saver's window procedure: the icon stands at the
// corner computed for the frame's Julian date, every relayout places it anew
// (one minute apart is not more than the position interval: only the
// relayout's reset makes it run), and the icon is shared for five minutes.
TEST(MoonMarkerRelayout, PlacedAtEveryRelayoutAndDrawnAtTheCorner) {
    plat::Window window = render::StartSaver(640, 400, 1150891200, 256);  // 2006-06-21 12:00 UTC
    EXPECT_EQ(MoonIcon, nullptr);  // started with the Moon off
    SaverOptions.showMoon = true;

    plat::Icon firstIcon = nullptr;
    for (int minute = 1; minute <= 7; ++minute) {
        SCOPED_TRACE(testing::Message() << "minute " << minute);
        portable::AdvanceTestClock(60 * 1000);
        portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
        ASSERT_NE(MoonIcon, nullptr);
        EXPECT_EQ(LastPositionDate, FrameJulianDate);

        double longitude, latitude, distance, ra, dec;
        MoonPosition(FrameJulianDate, &longitude, &latitude, &distance);
        EclipticToEquatorial(FrameJulianDate, longitude, latitude, &ra, &dec);
        const double m = Reduce360(ra - 15.0 * GreenwichSiderealTime(FrameJulianDate) + 180.0);
        const plat::Point corner = MoonIconCorner(&MapRect, MapWidth, MapHeight, m, dec);
        EXPECT_EQ(MoonMarkerPos.x, corner.x);
        EXPECT_EQ(MoonMarkerPos.y, corner.y);

        // The icon's own pixels, drawn on black, against the frame's.
        plat::Window alone = portable::CreateSoftwareWindow(32, 32, QuietProc);
        plat::Surface aloneSurface = plat::GetDC(alone);
        plat::DrawIcon(aloneSurface, 0, 0, MoonIcon);
        for (int row = 0; row < 32; ++row) {
            for (int column = 0; column < 32; ++column) {
                const int x = corner.x + column, y = corner.y + row;
                if (Transparent(column, row) || x < 0 || y < 0 || x >= 640 || y >= 400) continue;
                ASSERT_EQ(render::At(window, x, y), render::At(alone, column, row))
                    << column << "," << row;
            }
        }
        plat::ReleaseDC(alone, aloneSurface);
        portable::DestroySoftwareWindow(alone);

        if (minute == 1) firstIcon = MoonIcon;
        if (minute <= 5) {
            EXPECT_EQ(MoonIcon, firstIcon);  // 0 to 4 minutes after its making
        } else if (minute == 7) {
            EXPECT_NE(MoonIcon, firstIcon);  // 6 minutes after: made anew at minute 7
        }
    }
    render::StopSaver(window);
}
