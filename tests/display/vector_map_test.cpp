// vector_map_test.cpp - the coastline base map: polyline batching, the
// cached bitmap copied at later relayouts, the colours of 16 colours and
// monochrome, and the inverted day spans of a rendered frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/day_night_frame.h"
#include "display/saver_window.h"
#include "display/vector_base_map.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "mapdata/illumination.h"
#include "tests/display/render_helpers.h"

namespace {

using render::At;

constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Blue = 0x0000FF;
constexpr uint32_t Yellow = 0xFFFF00;

// A window with a white pen selected into its surface, as the sink's target.
struct SinkFixture {
    plat::Window window = portable::CreateSoftwareWindow(200, 40, ScreenSaverProc);
    plat::Surface surface = plat::GetDC(window);
    plat::Pen pen = plat::CreatePen(plat::PS_SOLID, 1, plat::Rgb(255, 255, 255));
    plat::Pen previous = plat::SelectObject(surface, pen);

    SinkFixture() {
        ResetVectorBaseMapState();
        PolylineTarget = surface;
    }
    ~SinkFixture() {
        plat::SelectObject(surface, previous);
        plat::DeleteObject(pen);
        plat::ReleaseDC(window, surface);
        portable::DestroySoftwareWindow(window);
        ResetVectorBaseMapState();
    }
    bool Drawn(int x, int y) const { return At(window, x, y) == White; }
};

// 150 connected segments along row 5: a polyline of 100 points (99
// segments) is drawn when the 100th segment arrives, which begins the next
// batch at the 100th point; 52 points (51 segments) are left for the caller.
TEST(PolylineSink, BatchesOfAtMostOneHundredPoints) {
    SinkFixture f;
    for (int i = 0; i < 150; ++i) {
        PolylineSink(i, 5, i + 1, 5);
        if (i == 98) {
            EXPECT_EQ(PolylineCount, 100);
            EXPECT_FALSE(f.Drawn(0, 5));  // nothing drawn while the batch fills
        }
        if (i == 99) {
            EXPECT_EQ(PolylineCount, 2);
            EXPECT_EQ(PolylinePoints[0].x, 99);
            EXPECT_EQ(PolylinePoints[1].x, 100);
            for (int x = 0; x <= 98; ++x) EXPECT_TRUE(f.Drawn(x, 5)) << x;
            EXPECT_FALSE(f.Drawn(99, 5));  // a polyline's last point is not drawn
        }
    }
    EXPECT_EQ(PolylineCount, 52);
    EXPECT_EQ(PolylinePoints[0].x, 99);
    EXPECT_EQ(PolylinePoints[51].x, 150);
    EXPECT_EQ(PolylineEnd.x, 150);
    EXPECT_FALSE(f.Drawn(120, 5));
    plat::Polyline(PolylineTarget, PolylinePoints, PolylineCount);
    for (int x = 0; x <= 149; ++x) EXPECT_TRUE(f.Drawn(x, 5)) << x;
    EXPECT_FALSE(f.Drawn(150, 5));
}

// A segment that does not start at the last end (a pen move) draws the batch
// held so far and begins a new one of two points; a zero-length segment is
// appended like any other.
TEST(PolylineSink, PenMoveStartsANewBatch) {
    SinkFixture f;
    PolylineSink(0, 0, 3, 0);
    PolylineSink(3, 0, 3, 3);
    EXPECT_EQ(PolylineCount, 3);
    PolylineSink(10, 10, 12, 10);
    EXPECT_EQ(PolylineCount, 2);
    EXPECT_EQ(PolylinePoints[0].x, 10);
    EXPECT_EQ(PolylinePoints[0].y, 10);
    for (int x = 0; x <= 3; ++x) EXPECT_TRUE(f.Drawn(x, 0)) << x;
    for (int y = 0; y <= 2; ++y) EXPECT_TRUE(f.Drawn(3, y)) << y;
    EXPECT_FALSE(f.Drawn(3, 3));
    EXPECT_FALSE(f.Drawn(10, 10));
    PolylineSink(12, 10, 12, 10);
    EXPECT_EQ(PolylineCount, 3);
    EXPECT_EQ(PolylineEnd.x, 12);
    EXPECT_EQ(PolylineEnd.y, 10);
}

// ---------------------------------------------------------------------------
// The base map.

class BaseMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayModules();
        window = portable::CreateSoftwareWindow(301, 201, ScreenSaverProc);
        plat::SaverWindow = window;
        surface = plat::GetDC(window);
    }
    void TearDown() override {
        plat::ReleaseDC(window, surface);
        ReleaseDisplayResources();
        portable::DestroySoftwareWindow(window);
        plat::SaverWindow = nullptr;
        ResetDisplayModules();
    }
    // Counts of the two expected colours inside MapRect; any other colour
    // inside, or anything but black outside, fails.
    void CheckColours(uint32_t background, uint32_t coastline) {
        int back = 0, lines = 0;
        for (int y = 0; y < 201; ++y)
            for (int x = 0; x < 301; ++x) {
                uint32_t p = At(window, x, y);
                bool inside = x >= MapRect.left && x < MapRect.right && y >= MapRect.top && y < MapRect.bottom;
                if (!inside) {
                    ASSERT_EQ(p, render::Black) << x << "," << y;
                } else if (p == background) {
                    ++back;
                } else {
                    ASSERT_EQ(p, coastline) << x << "," << y;
                    ++lines;
                }
            }
        int area = (MapRect.right - MapRect.left) * (MapRect.bottom - MapRect.top);
        EXPECT_GT(lines, area / 50);  // the coastlines are there
        EXPECT_GT(back, area / 2);    // on the background
    }
    plat::Window window = nullptr;
    plat::Surface surface = nullptr;
};

TEST_F(BaseMapTest, ColoursOfBothClasses) {
    // Monochrome takes the scheme's colours, the text colour behind: on Linux
    // black and white.
    EXPECT_EQ(render::PixelOf(plat::GetSysColor(plat::COLOR_WINDOW)), White);
    EXPECT_EQ(render::PixelOf(plat::GetSysColor(plat::COLOR_WINDOWTEXT)), render::Black);
    struct Case {
        int colours;
        uint32_t background, coastline;
    };
    const Case cases[] = {
        {16, Blue, Yellow},
        {1, render::PixelOf(plat::GetSysColor(plat::COLOR_WINDOWTEXT)),
         render::PixelOf(plat::GetSysColor(plat::COLOR_WINDOW))},
    };
    for (const Case& c : cases) {
        ReleaseMapBitmap();
        DisplayColours = c.colours;
        MapRect = plat::Rect{21, 33, 171, 108};  // 150 by 75
        DrawVectorBaseMap(window, surface);
        ASSERT_NE(BaseMapBitmap, nullptr);
        SCOPED_TRACE(c.colours);
        CheckColours(c.background, c.coastline);
    }
}

// The second relayout copies the bitmap built by the first to the new place:
// no decoding (the sink's state is left alone), no new objects, the same
// pixels.
TEST_F(BaseMapTest, SecondRelayoutCopiesWithoutDecoding) {
    DisplayColours = 16;
    MapRect = plat::Rect{21, 33, 171, 108};
    DrawVectorBaseMap(window, surface);
    plat::Bitmap built = BaseMapBitmap;
    ASSERT_NE(built, nullptr);
    std::vector<uint32_t> first;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 150; ++x) first.push_back(At(window, 21 + x, 33 + y));

    PolylineCount = 7;
    PolylineEnd = plat::Point{-5, -5};
    int objects = portable::LiveObjectCount();
    MapRect = plat::Rect{140, 120, 290, 195};
    DrawVectorBaseMap(window, surface);
    EXPECT_EQ(BaseMapBitmap, built);
    EXPECT_EQ(PolylineCount, 7);
    EXPECT_EQ(PolylineEnd.x, -5);
    EXPECT_EQ(portable::LiveObjectCount(), objects);
    size_t k = 0;
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 150; ++x) ASSERT_EQ(At(window, 140 + x, 120 + y), first[k++]) << x << "," << y;
    CheckColours(Blue, Yellow);  // the old place is black again
}

// ---------------------------------------------------------------------------
// A rendered frame in vector mode: the window shows the cached night map with
// the lit span of each row inverted, and nothing of it beyond the base map.

TEST(VectorFrame, DaySpansInvertedOnTheRenderedFrame) {
    struct Case {
        int colours;
        int64_t unixSeconds;
        int width, height, seed;  // seed -1: the saver's own
    };
    const Case cases[] = {
        {16, 1150892760, 301, 201, -1},  // June solstice 2006
        {16, 1166746920, 301, 201, -1},  // December solstice 2006
        {1, 1142879160, 301, 201, -1},   // March equinox 2006
        // Lit spans that end on the column right of the base map (1:41 UTC,
        // 21 June 2006; as `render --seed 5` lays it out at 1024x768).
        {16, 1150854060, 1024, 768, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.unixSeconds);
        plat::Window window =
            render::StartSaver(k.width, k.height, k.unixSeconds, k.colours, "UTC", k.seed);
        ASSERT_NE(BaseMapBitmap, nullptr);
        const plat::Rect map = MapRect;
        const int w = MapWidth, h = MapHeight;
        ASSERT_EQ(w, map.right - map.left + 1);

        double ra, dec, radius, longitude;
        const double jd = render::JulianOfUnix(k.unixSeconds);
        SunPosition(jd, &ra, &dec, &radius, &longitude);
        const int c = SubSolarColumn(ra, GreenwichSiderealTime(jd), w, nullptr);
        std::vector<IlluminationEntry> table(static_cast<size_t>(h));
        ComputeIllumination(table.data(), w, h, dec);

        // The night map as cached.
        plat::Surface surface = plat::GetDC(window);
        plat::Surface memory = plat::CreateCompatibleDC(surface);
        plat::Bitmap previous = plat::SelectObject(memory, BaseMapBitmap);

        int dayPixels = 0;
        for (int y = 0; y < h - 1; ++y) {
            int n = table[size_t(y)];
            int start = n >= 0 ? ((c - n / 2) % w + w) % w : 0;
            for (int x = 0; x < w - 1; ++x) {
                // Inverted: n pixels from start, wrapping; a wrapping span
                // leaves out the column just right of the base map.
                bool inverted = false;
                if (n >= 0) {
                    if (start + n > w) inverted = (x >= start && x < w - 1) || x < start + n - w;
                    else inverted = x >= start && x < start + n;
                }
                uint32_t night = render::PixelOf(plat::GetPixel(memory, x, y));
                uint32_t shown = At(window, map.left + x, map.top + y);
                ASSERT_EQ(shown, inverted ? render::Complement(night) : night)
                    << "map pixel " << x << "," << y << " entry " << n << " c " << c;
                dayPixels += inverted ? 1 : 0;
            }
        }
        EXPECT_GT(dayPixels, (w - 1) * (h - 1) / 3);
        EXPECT_LT(dayPixels, (w - 1) * (h - 1) * 2 / 3);

        // The column just right of the base map stays as black as the rest
        // of the margin, whichever spans reach it.
        int reaching = 0;
        for (int y = 0; y < h - 1; ++y) {
            const int n = table[size_t(y)];
            reaching += n > 0 && (((c - n / 2) % w + w) % w + n) % w == 0;
            ASSERT_EQ(At(window, map.left + w - 1, map.top + y), render::Black) << "map row " << y;
        }
        if (k.seed >= 0) {
            EXPECT_GT(reaching, 0);
            EXPECT_EQ(map.left, 283);
            EXPECT_EQ(map.top, 492);
        }

        // The sub-solar point is on the day side: yellow ground on 16 colours.
        if (k.colours == 16) {
            int sy = int((90.0 - dec) / 180.0 * h);
            int yellow = 0;
            for (int x = std::max(0, c - 5); x <= std::min(w - 2, c + 5); ++x)
                yellow += At(window, map.left + x, map.top + sy) == Yellow ? 1 : 0;
            EXPECT_GT(yellow, 5);
        }

        plat::SelectObject(memory, previous);
        plat::DeleteDC(memory);
        plat::ReleaseDC(window, surface);
        render::StopSaver(window);
    }
}

}  // namespace
