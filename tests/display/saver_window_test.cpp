// saver_window_test.cpp - the saver window: the layout at the sizes that
// matter, RandomInRange, and the window procedure driven by the test clock
// (the ignored first tick, the relayout at a new minute, the status-line-only
// ticks, preview, degenerate client areas, a new size, erasing and
// destruction), the choice of style and the central meridian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "display/vector_base_map.h"
#include "mapdata/earth_image.h"
#include "mapdata/realistic_pictures.h"
#include "platform/portable/embedded.h"
#include "platform/portable/portable.h"

namespace {

// ---------------------------------------------------------------------------
// RandomInRange.

TEST(RandomInRange, SingleValueSpanConsumesOneValue) {
    for (unsigned seed : {1u, 7u, 12345u}) {
        std::srand(seed);
        std::rand();
        const int second = std::rand();
        std::srand(seed);
        EXPECT_EQ(RandomInRange(5, 5), 5);
        EXPECT_EQ(std::rand(), second);
    }
}

TEST(RandomInRange, MasksWithThePowerOfTwoAboveTheSpanAndDrawsAgain) {
    bool sawRedraw = false;
    for (unsigned seed = 1; seed < 200; seed++) {
        // The expected result by replaying the generator: values & 7 until
        // one is at most 4.
        std::srand(seed);
        int expected = -1, consumed = 0;
        while (expected < 0) {
            const int r = std::rand() & 7;
            consumed++;
            if (r <= 4) expected = r;
        }
        const int next = std::rand();
        sawRedraw = sawRedraw || consumed > 1;

        std::srand(seed);
        EXPECT_EQ(RandomInRange(0, 4), expected) << seed;
        EXPECT_EQ(std::rand(), next) << seed;
        std::srand(seed);
        EXPECT_EQ(RandomInRange(10, 14), 10 + expected) << seed;
    }
    EXPECT_TRUE(sawRedraw);
}

// ---------------------------------------------------------------------------
// The layout.

class Layout : public ::testing::Test {
protected:
    void TearDown() override {
        plat::PreviewMode = 0;
        ResetSaverWindowState();
    }
};

struct LayoutCase {
    int width, height, lineHeight, preview;
    int size, half;
    int xMax;     // x from 0 to xMax, or (wide) also from width / 2 to width / 2 + xMax
    bool wide;
    int yMax;     // y from 0 to yMax; top = y + reserve
};

TEST_F(Layout, SizesPlacesAndReserve) {
    const LayoutCase cases[] = {
        {1024, 768, 16, 0, 512, 256, 511, false, 495},
        {3840, 1080, 16, 0, 960, 480, 959, true, 583},
        {2048, 1024, 16, 0, 1008, 504, 1039, false, 503},  // W = 2H is not wide
        {152, 112, 16, 1, 76, 38, 75, false, 73},          // preview: no reserve
        {1, 17, 16, 0, 0, 0, 0, false, 0},                 // the smallest full-screen area
        {1, 1, 16, 1, 0, 0, 0, false, 0},                  // the smallest preview
        {301, 100, 16, 0, 75, 37, 74, true, 46},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " preview " << c.preview);
        plat::Window window = portable::CreateSoftwareWindow(c.width, c.height, nullptr);
        LineHeight = c.lineHeight;
        plat::PreviewMode = c.preview;
        const int reserve = c.preview ? 0 : c.lineHeight;
        std::srand(1);
        int xLow = 1 << 30, xHigh = -1, yLow = 1 << 30, yHigh = -1;
        bool left = false, right = false;
        for (int i = 0; i < 20000; i++) {
            ASSERT_TRUE(ChooseMapRect(window));
            ASSERT_EQ(MapRect.right - MapRect.left, c.size);
            ASSERT_EQ(MapRect.bottom - MapRect.top, c.half);
            ASSERT_LE(MapRect.right, std::max(c.width - 1, 0));
            ASSERT_LE(MapRect.bottom, c.height - 1);
            int x = MapRect.left;
            if (c.wide && x >= c.width / 2) {
                x -= c.width / 2;
                right = true;
            } else {
                left = true;
            }
            const int y = MapRect.top - reserve;
            xLow = std::min(xLow, x), xHigh = std::max(xHigh, x);
            yLow = std::min(yLow, y), yHigh = std::max(yHigh, y);
        }
        EXPECT_EQ(xLow, 0);
        EXPECT_EQ(xHigh, c.xMax);
        EXPECT_EQ(yLow, 0);
        EXPECT_EQ(yHigh, c.yMax);
        EXPECT_TRUE(left);
        EXPECT_EQ(right, c.wide);
        portable::DestroySoftwareWindow(window);
    }
}

TEST_F(Layout, BelowTheLimitNothingChangesAndNothingIsDrawn) {
    const struct {
        int width, height, lineHeight, preview;
    } cases[] = {{0, 0, 16, 0}, {0, 100, 16, 0}, {100, 16, 16, 0}, {100, 3, 16, 0},
                 {0, 50, 16, 1}, {100, 0, 16, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " preview " << c.preview);
        plat::Window window = portable::CreateSoftwareWindow(c.width, c.height, nullptr);
        LineHeight = c.lineHeight;
        plat::PreviewMode = c.preview;
        MapRect = {1, 2, 3, 4};
        std::srand(5);
        const int first = std::rand();
        std::srand(5);
        EXPECT_FALSE(ChooseMapRect(window));
        EXPECT_EQ(std::rand(), first);
        EXPECT_EQ(MapRect.left, 1);
        EXPECT_EQ(MapRect.bottom, 4);
        portable::DestroySoftwareWindow(window);
    }
}

// ---------------------------------------------------------------------------
// The window procedure under the test clock.

constexpr int64_t June2006Noon = 1150891230;  // 2006-06-21 12:00:30 UTC

class SaverWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAll();
        portable::SetSettingsFile("/nonexistent/terralume-test/terralume.conf");
        options = MapOptions{};
        options.showMoon = false;
        portable::SetDisplayDepth(32);
        portable::SetTimeZone("UTC0");
        portable::SetTestClock(June2006Noon, 0);
        objectsBefore = portable::LiveObjectCount();
    }
    void TearDown() override {
        if (window) {
            portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
            portable::DestroySoftwareWindow(window);
        }
        EXPECT_EQ(portable::LiveObjectCount(), objectsBefore);
        ResetAll();
        portable::SetSettingsFile(nullptr);
        portable::SetTimeZone(nullptr);
        portable::UseSystemClock();
    }
    static void ResetAll() {
        plat::PreviewMode = 0;
        ResetSaverWindowState();
        ResetSettingsState();
        ResetStatusLineState();
        ResetDayNightFrameState();
        ResetMoonMarkerState();
        ResetRealisticFrameState();
        ResetRealisticMoonState();
    }
    // The window created as a host creates it, handing over options (the
    // fixture's, the Moon off); null: as the stored setting says.
    void Create(int width, int height, const MapOptions* given) {
        window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
        plat::CreateStruct create{};
        create.lpCreateParams = const_cast<MapOptions*>(given);
        portable::SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    }
    void Create(int width, int height) { Create(width, height, &options); }
    void Tick(int milliseconds = 1000) {
        portable::AdvanceTestClock(milliseconds);
        portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
    }
    // Pixels of the client area that are not black, within rows [top, bottom).
    int LitPixels(int top = 0, int bottom = 1 << 30) {
        const portable::Framebuffer fb = portable::WindowPixels(window);
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, fb.height); y++) {
            for (int x = 0; x < fb.width; x++) n += (fb.pixels[y * fb.stride + x] & 0xFFFFFF) != 0;
        }
        return n;
    }
    static bool SameRect(const plat::Rect& a, const plat::Rect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    plat::Window window = nullptr;
    int objectsBefore = 0;
    MapOptions options;
};

TEST_F(SaverWindow, CreationReadsTheInputsAndStartsTheTimer) {
    Create(301, 201);
    EXPECT_GT(LineHeight, 0);
    EXPECT_EQ(DisplayColours, 256);
    EXPECT_EQ(TicksToSkip, 1);
    EXPECT_NE(TimerHandle, 0);
    EXPECT_EQ(portable::MillisecondsToNextTimer(window), 1000);
    EXPECT_STREQ(SaverKeyName, "Screen Saver.Terralume");
    EXPECT_EQ(ShowMoon, 1);                // the setting, at its default
    EXPECT_FALSE(SaverOptions.showMoon);   // the creator's options over it
    EXPECT_STREQ(LocaleSettings.timeSeparator, ":");
}

// Without options handed over (a null record, or none at all, as the
// Windows host creates the window) the window draws as the stored setting
// says; handed over, they are the window's, the centre cut to its range.
TEST_F(SaverWindow, OptionsComeFromTheCreatorOrTheSetting) {
    const std::string settings = testing::TempDir() + "terralume-options-" + std::to_string(getpid()) + ".conf";
    FILE* file = std::fopen(settings.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("ShowMoon=0\nStyle=1\n", file);
    std::fclose(file);
    portable::SetSettingsFile(settings.c_str());
    MapOptions given;
    given.centreLongitude = 400;
    given.twilightLines = true;
    const struct {
        const char* name;
        bool record;               // a creation record at all
        const MapOptions* options;  // its lpCreateParams
        MapStyle style;
        bool moon, lines;
        double centre;
    } cases[] = {
        {"no record", false, nullptr, MapStyle::Realistic, false, false, 0},
        {"a record without options", true, nullptr, MapStyle::Realistic, false, false, 0},
        {"the creator's options", true, &given, MapStyle::Classic, true, true, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window = portable::CreateSoftwareWindow(301, 201, ScreenSaverProc);
        plat::CreateStruct create{};
        create.lpCreateParams = const_cast<MapOptions*>(c.options);
        portable::SendMessage(window, plat::WM_CREATE, 0, c.record ? reinterpret_cast<intptr_t>(&create) : 0);
        EXPECT_EQ(SaverOptions.style, c.style);
        EXPECT_EQ(SaverOptions.showMoon, c.moon);
        EXPECT_EQ(SaverOptions.twilightLines, c.lines);
        EXPECT_EQ(SaverOptions.centreLongitude, c.centre);
        EXPECT_EQ(ShowMoon, 0);  // the setting stays the setting
        portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
    }
    std::remove(settings.c_str());
}

TEST_F(SaverWindow, FirstTickDrawsNothingTheSecondRelaysOut) {
    Create(301, 201);
    Tick();
    EXPECT_EQ(TicksToSkip, 0);
    EXPECT_EQ(LastMinuteDrawn, -1);
    EXPECT_EQ(LitPixels(), 0);

    Tick();
    EXPECT_EQ(LastMinuteDrawn, 0);
    EXPECT_GE(MapRect.top, LineHeight);
    EXPECT_LE(MapRect.right, 300);
    EXPECT_LE(MapRect.bottom, 200);
    EXPECT_GT(LitPixels(MapRect.top, MapRect.bottom), 0);
}

TEST_F(SaverWindow, SameMinuteTicksDrawNoRandomNumbers) {
    Create(301, 201);
    Tick();
    Tick();
    const plat::Rect first = MapRect;
    std::srand(99);
    const int next = std::rand();

    // Within the minute, and a whole number of hours later (only tm_min is
    // compared): the status line only.
    for (int step : {1000, 1000, 3600 * 1000, 2 * 3600 * 1000}) {
        SCOPED_TRACE(step);
        std::srand(99);
        Tick(step);
        EXPECT_EQ(std::rand(), next);
        EXPECT_TRUE(SameRect(MapRect, first));
    }
    EXPECT_EQ(LastMinuteDrawn, 0);

    // A new minute relays out, drawing x and y.
    std::srand(99);
    Tick(60 * 1000);
    EXPECT_EQ(LastMinuteDrawn, 1);
    EXPECT_NE(std::rand(), next);
}

TEST_F(SaverWindow, StatusLineStandsInTheBandAboveTheMapCentredOnIt) {
    Create(1201, 1001);
    Tick();
    Tick();
    const int bandTop = MapRect.top - LineHeight;
    EXPECT_EQ(LitPixels(0, bandTop), 0);
    // Green text on black in the band: its ink is centred on the map and
    // reaches down into the band's lower half.
    const portable::Framebuffer fb = portable::WindowPixels(window);
    int left = fb.width, right = -1, lowest = -1;
    for (int y = bandTop; y < MapRect.top; y++) {
        for (int x = 0; x < fb.width; x++) {
            const uint32_t p = fb.pixels[y * fb.stride + x];
            if (p == 0) continue;
            EXPECT_EQ(p & 0xFF00FF, 0u) << x << "," << y;  // only green, on black
            left = std::min(left, x), right = std::max(right, x), lowest = std::max(lowest, y);
        }
    }
    ASSERT_GE(right, 0);
    EXPECT_NEAR(left + right, MapRect.left + MapRect.right, 6);
    EXPECT_GE(lowest, MapRect.top - LineHeight / 2);
    // The same-minute tick paints the line again in the same place.
    Tick();
    EXPECT_EQ(LitPixels(0, bandTop), 0);
}

TEST_F(SaverWindow, PreviewHasNoReserveAndNoStatusLine) {
    plat::PreviewMode = 1;
    Create(152, 112);
    Tick();
    for (int i = 0; i < 3; i++) {
        Tick();
        EXPECT_EQ(MapRect.right - MapRect.left, 76);
        EXPECT_EQ(MapRect.bottom - MapRect.top, 38);
        EXPECT_LE(MapRect.top, 73);
        EXPECT_EQ(LitPixels(0, MapRect.top), 0);
        EXPECT_EQ(LitPixels(MapRect.bottom + 1), 0);
    }
}

TEST_F(SaverWindow, ClientAreaBelowTheLimitSkipsTheRelayoutUntilItGrows) {
    Create(0, 0);
    for (int i = 0; i < 5; i++) Tick();
    EXPECT_EQ(LastMinuteDrawn, -1);

    portable::ResizeSoftwareWindow(window, 640, 10);  // no higher than the reserved line
    Tick();
    EXPECT_EQ(LastMinuteDrawn, -1);
    EXPECT_EQ(LitPixels(), 0);

    portable::ResizeSoftwareWindow(window, 301, 201);  // the same minute: relaid out at once
    Tick();
    EXPECT_EQ(LastMinuteDrawn, 0);
    EXPECT_GT(LitPixels(), 0);
}

TEST_F(SaverWindow, NewSizeDropsTheCachedMapAndRelaysOutAtTheNextTick) {
    const struct {
        const char* what;
        int depth;
    } cases[] = {{"vector mode", 4}, {"image mode", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        ResetVectorBaseMapState();
        portable::SetTestClock(June2006Noon, 0);
        portable::SetDisplayDepth(c.depth);
        Create(301, 201);
        Tick();
        Tick();
        ASSERT_EQ(LastMinuteDrawn, 0);
        const plat::ResourceData picture = EarthImage;
        const plat::Palette palette = EarthPalette;

        portable::ResizeSoftwareWindow(window, 641, 401);
        portable::SendMessage(window, plat::WM_SIZE, 0, (401 << 16) | 641);
        EXPECT_EQ(BaseMapBitmap, nullptr);
        EXPECT_EQ(LastMinuteDrawn, -1);
        // The picture and its palette stay loaded (none in vector mode).
        EXPECT_EQ(EarthImage, picture);
        EXPECT_EQ(EarthPalette, palette);

        // The same minute: laid out afresh at the new size all the same.
        Tick();
        EXPECT_EQ(LastMinuteDrawn, 0);
        EXPECT_EQ(MapRect.right - MapRect.left, 320);
        EXPECT_LE(MapRect.bottom, 400);
        EXPECT_GT(LitPixels(MapRect.top, MapRect.bottom), 0);
        if (c.depth == 4) {
            ASSERT_NE(BaseMapBitmap, nullptr);
            plat::BitmapObject map = {};
            plat::GetObjectA(BaseMapBitmap, sizeof map, &map);
            EXPECT_EQ(map.bmWidth, 320);
            EXPECT_EQ(map.bmHeight, 160);
        }
        portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
    }
    portable::SetDisplayDepth(32);
}

TEST_F(SaverWindow, EraseBackgroundFillsBlackAndReturnsOne) {
    Create(31, 21);
    plat::Surface surface = plat::GetDC(window);
    plat::Brush white = plat::CreateSolidBrush(plat::Rgb(255, 255, 255));
    const plat::Rect all = {0, 0, 31, 21};
    plat::FillRect(surface, &all, white);
    plat::DeleteObject(white);
    ASSERT_EQ(LitPixels(), 31 * 21);
    EXPECT_EQ(portable::SendMessage(window, plat::WM_ERASEBKGND,
                                    reinterpret_cast<uintptr_t>(surface), 0),
              1);
    EXPECT_EQ(LitPixels(), 0);
    plat::ReleaseDC(window, surface);
}

TEST_F(SaverWindow, DestroyStopsTheTimerAndReleasesTheResources) {
    Create(301, 201);
    Tick();
    Tick();
    EXPECT_NE(EarthImage, nullptr);
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    EXPECT_EQ(TimerHandle, 0);
    EXPECT_EQ(portable::MillisecondsToNextTimer(window), -1);
    EXPECT_EQ(EarthImage, nullptr);
    EXPECT_EQ(EarthPalette, nullptr);
    EXPECT_EQ(BaseMapBitmap, nullptr);
    portable::DestroySoftwareWindow(window);
    window = nullptr;  // the fixture's leak check follows
}

TEST_F(SaverWindow, ColourClassIsDecidedOnceFromTheDisplayDepth) {
    const struct {
        int depth, colours;
    } cases[] = {{1, 1}, {4, 16}, {8, 256}, {32, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        DisplayColours = 0;
        portable::SetDisplayDepth(c.depth);
        Create(61, 41);
        EXPECT_EQ(DisplayColours, c.colours);
        portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
    }
    // A later window keeps the class, whatever the display says.
    portable::SetDisplayDepth(1);
    Create(61, 41);
    EXPECT_EQ(DisplayColours, 256);
    portable::SetDisplayDepth(32);
}

TEST_F(SaverWindow, VectorModeRelaysOutWithTheCoastlineMap) {
    portable::SetDisplayDepth(4);
    Create(301, 201);
    Tick();
    Tick();
    EXPECT_EQ(DisplayColours, 16);
    EXPECT_NE(BaseMapBitmap, nullptr);
    EXPECT_EQ(EarthImage, nullptr);
    EXPECT_GT(LitPixels(MapRect.top, MapRect.bottom), 0);
    portable::SetDisplayDepth(32);
}

TEST_F(SaverWindow, ImageModeWithoutTheEarthPictureGivesWayToVectorMode) {
    const uint8_t damaged[64] = {40};  // a header's size and nothing usable after it
    const struct {
        const char* what;
        const uint8_t* bytes;
        uint32_t size;
    } cases[] = {{"missing", nullptr, 0}, {"damaged", damaged, sizeof damaged}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAll();
        ResetEarthImageState();
        portable::SetTestClock(June2006Noon, 0);
        portable::OverrideEmbedded("earth", plat::RT_BITMAP, c.bytes, c.size);
        Create(301, 201);
        EXPECT_EQ(DisplayColours, 256);
        Tick();
        Tick();
        EXPECT_EQ(LastMinuteDrawn, 0);
        EXPECT_EQ(DisplayColours, 16);
        EXPECT_EQ(EarthImage, nullptr);
        EXPECT_NE(BaseMapBitmap, nullptr);
        EXPECT_GT(LitPixels(MapRect.top, MapRect.bottom), 0);
        // The next relayout copies the cached coastline map.
        const plat::Bitmap map = BaseMapBitmap;
        Tick(60 * 1000);
        EXPECT_EQ(LastMinuteDrawn, 1);
        EXPECT_EQ(BaseMapBitmap, map);
        portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
        portable::ClearEmbeddedOverride();
    }
}

// The realistic style where it is chosen and the display shows more than 256
// colours; the classic picture or coastline map everywhere else. A new size
// and the window's end free the realistic pictures.
TEST_F(SaverWindow, RealisticStyleOnlyWhereChosenAndTrueColour) {
    const struct {
        int style, depth;  // style -1: the stored setting, which is missing
        bool realistic;
    } cases[] = {
        {0, 32, false}, {1, 32, true},  {1, 8, false},
        {1, 4, false},  {1, 1, false},  {-1, 32, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << ", depth " << c.depth);
        ResetAll();
        ResetVectorBaseMapState();
        ResetEarthImageState();
        portable::SetTestClock(June2006Noon, 0);
        portable::SetDisplayDepth(c.depth);
        options.style = c.style == 1 ? MapStyle::Realistic : MapStyle::Classic;
        Create(301, 201, c.style == -1 ? nullptr : &options);
        Tick();
        Tick();
        ASSERT_EQ(LastMinuteDrawn, 0);
        EXPECT_EQ(RealisticStyle(), c.realistic);
        plat::Rect place{};
        EXPECT_EQ(RealisticMapPixels(&place) != nullptr, c.realistic);
        EXPECT_EQ(RealisticDay != nullptr, c.realistic);
        // The classic picture is not loaded for the realistic frame.
        EXPECT_EQ(EarthImage != nullptr, !c.realistic && c.depth >= 8);
        EXPECT_EQ(BaseMapBitmap != nullptr, c.depth < 8);
        EXPECT_GT(LitPixels(MapRect.top, MapRect.bottom), 0);
        if (c.realistic) {
            portable::ResizeSoftwareWindow(window, 401, 301);
            portable::SendMessage(window, plat::WM_SIZE, 0, (301 << 16) | 401);
            EXPECT_EQ(RealisticDay, nullptr);
            EXPECT_EQ(RealisticMapPixels(&place), nullptr);
            Tick();
            EXPECT_EQ(RealisticPictureWidth, 200);
        }
        portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
        EXPECT_EQ(RealisticDay, nullptr);
        EXPECT_EQ(RealisticMapPixels(&place), nullptr);
        portable::DestroySoftwareWindow(window);
        window = nullptr;
    }
    // The setting's Moon (the last case) leaves its icon, which lives on.
    ResetMoonMarkerState();
    portable::SetDisplayDepth(32);
}

// The classic frame turned to a central meridian (the render command's):
// the map of centre 90 E shows at column x what the map of centre 0 shows a
// quarter of its width further on, in image and in vector mode.
TEST_F(SaverWindow, ClassicFrameTurnsToTheCentralMeridian) {
    for (const int depth : {32, 4}) {
        SCOPED_TRACE(depth);
        std::vector<uint32_t> frames[2];
        plat::Rect rects[2];
        int width = 0, height = 0;
        for (int k = 0; k < 2; ++k) {
            ResetAll();
            ResetVectorBaseMapState();
            ResetEarthImageState();
            portable::SetTestClock(June2006Noon, 0);
            portable::SetDisplayDepth(depth);
            options.centreLongitude = k == 0 ? 0.0 : 90.0;
            Create(801, 501);
            Tick();
            Tick();
            rects[k] = MapRect;
            // The picture covers both edges of MapRect, the coastline map not.
            width = MapRect.right - MapRect.left + (depth == 32 ? 1 : 0);
            height = MapRect.bottom - MapRect.top + (depth == 32 ? 1 : 0);
            const portable::Framebuffer fb = portable::WindowPixels(window);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    frames[k].push_back(fb.pixels[size_t(MapRect.top + y) * size_t(fb.stride) + size_t(MapRect.left + x)]);
            portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
            portable::DestroySoftwareWindow(window);
            window = nullptr;
        }
        ASSERT_TRUE(SameRect(rects[0], rects[1]));
        const int shift = int(std::lround(width / 4.0));
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += frames[1][size_t(y * width + x)] != frames[0][size_t(y * width + (x + shift) % width)];
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(frames[0], frames[1]);
    }
    portable::SetDisplayDepth(32);
}

}  // namespace

// A zone that changes its standard offset (or its names) between window
// creation and a frame: the status line shows the name in effect at the
// frame, as the C library names it then, not the one read at creation.
// The window is created two seconds before the change, as render creates
// it for a frame a little after; the frames come a second and a minute
// after it (a running saver that crossed the change).
TEST_F(SaverWindow, TheZoneNameShownIsTheOneInEffectAtTheFrame) {
    const struct {
        const char* zone;
        int64_t change;  // Unix seconds
        const char* when;
    } cases[] = {
        {"America/Nuuk", 1679792400, "2023-03-26T01:00:00Z"},       // -03 to -02
        {"Pacific/Fakaofo", 1325242800, "2011-12-30T11:00:00Z"},    // -11 to +13
        {"Pacific/Apia", 1325239200, "2011-12-30T10:00:00Z"},       // -10 to +14
        {"Europe/Volgograd", 1608933600, "2020-12-26T22:00:00Z"},   // +04 to MSK
    };
    for (const auto& c : cases) {
        for (int after : {1, 60}) {
            SCOPED_TRACE(testing::Message() << c.zone << " " << c.when << " +" << after << " s");
            portable::SetTimeZone(c.zone);
            const time_t instant = static_cast<time_t>(c.change + after);
            std::tm expected{};
            localtime_r(&instant, &expected);
            char name[64];
            std::strftime(name, sizeof name, "%Z", &expected);
            portable::SetTestClock(c.change - 2, 0);
            Create(301, 201);
            Tick();                // the first tick, ignored
            Tick();                // the change itself
            Tick(after * 1000);    // the frame
            EXPECT_EQ(std::string(ZoneNames[expected.tm_isdst > 0 ? 1 : 0]), name);
            portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
            portable::DestroySoftwareWindow(window);
            window = nullptr;
            ResetAll();
        }
    }
}
