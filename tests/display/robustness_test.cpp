// robustness_test.cpp - the saver under bad input: window sizes nobody
// tested, in every drawing mode, and the damaged inputs the fuzz targets
// found faults with. Under the asan preset a write outside a surface or a
// read past a resource fails the test where it happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/moon_marker.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "mapdata/coastline_vectors.h"
#include "platform/portable/embedded.h"
#include "platform/portable/portable.h"
#include "tests/display/render_helpers.h"
#include "tests/platform/surface_fixtures.h"

namespace {

constexpr int64_t June2006Noon = 1150891200;  // 2006-06-21 12:00:00 UTC

// The height of the status line as the saver measures it.
int MeasuredLineHeight() {
    plat::Window scratch = portable::CreateSoftwareWindow(1, 1, nullptr);
    plat::TextMetric metric = {0, 0};
    plat::GetTextMetricsA(plat::GetDC(scratch), &metric);
    portable::DestroySoftwareWindow(scratch);
    return metric.tmHeight + metric.tmExternalLeading;
}

// ---------------------------------------------------------------------------
// Degenerate windows: every size, colour class and mode runs creation, the
// ignored tick, a relayout, status-line ticks, the next minute's relayout and
// destruction, with the Moon on. Nothing may be drawn outside the window (the
// sanitiser checks the writes, the damage rectangle their extent), nothing
// may be left behind, and the map, when there is one, lies in the window
// below the reserved line.

struct Degenerate {
    const char* name;
    int width, height;  // a height of -1: exactly the status line's height
};

const Degenerate Sizes[] = {
    {"0x0", 0, 0},
    {"1x1", 1, 1},
    {"1x1000", 1, 1000},
    {"1000x1", 1000, 1},
    {"status line high", 300, -1},
    {"one row more than the status line", 300, -2},
    {"2x3", 2, 3},
    {"5000x7", 5000, 7},
};

void RunDegenerate(int width, int height, int colours, int preview, const std::string& what) {
    SCOPED_TRACE(what);
    ResetDisplayModules();
    portable::SetSettingsFile("/nonexistent/terralume-test/terralume.conf");
    portable::SetTimeZone("UTC0");
    portable::SetTestClock(June2006Noon, 0);
    plat::PreviewMode = preview;
    DisplayColours = colours;
    const int before = portable::LiveObjectCount();

    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    ASSERT_NE(window, nullptr);
    plat::SaverWindow = window;
    MapOptions options;  // the Moon on
    plat::CreateStruct create{};
    create.lpCreateParams = &options;
    portable::SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    const int reserve = preview ? 0 : LineHeight;
    const bool roomForAMap = width >= 1 && height > reserve;
    for (int tick = 0; tick < 63; ++tick) {
        portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
        if (tick >= 1) {
            EXPECT_EQ(LastMinuteDrawn, roomForAMap ? (tick >= 60 ? 1 : 0) : -1) << "tick " << tick;
        }
        portable::AdvanceTestClock(1000);
    }
    if (roomForAMap) {
        EXPECT_GE(MapRect.left, 0);
        EXPECT_GE(MapRect.top, reserve);
        EXPECT_LE(MapRect.right, width);
        EXPECT_LE(MapRect.bottom, height);
        EXPECT_LE(MapRect.left, MapRect.right);
        EXPECT_LE(MapRect.top, MapRect.bottom);
    }
    plat::Rect damage;
    if (portable::TakeDamage(window, &damage)) {
        EXPECT_GE(damage.left, 0);
        EXPECT_GE(damage.top, 0);
        EXPECT_LE(damage.right, width);
        EXPECT_LE(damage.bottom, height);
    }
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetMoonMarkerState();
    ResetDisplayModules();
    EXPECT_EQ(portable::LiveObjectCount(), before);

    plat::PreviewMode = 0;
    portable::SetSettingsFile(nullptr);
    portable::SetTimeZone(nullptr);
    portable::UseSystemClock();
}

TEST(DegenerateWindow, EverySizeInEveryModeRunsAndLeavesNothingBehind) {
    const int line = MeasuredLineHeight();
    ASSERT_GT(line, 0);
    for (const Degenerate& size : Sizes) {
        const int height = size.height == -1 ? line : size.height == -2 ? line + 1 : size.height;
        for (int colours : {256, 16, 1}) {
            for (int preview : {0, 1}) {
                RunDegenerate(size.width, height, colours, preview,
                              std::string(size.name) + ", " + std::to_string(colours) +
                                  " colours, " + (preview ? "preview" : "full screen"));
            }
        }
    }
}

// The largest screen the hosts draw on: a 1 GB framebuffer (the relayouts
// are cheap, the memory is not). When the machine cannot give that much the
// window is not made, and that is reported instead.
TEST(DegenerateWindow, LargestScreenInEachMode) {
    constexpr int Side = 16384;
    plat::Window probe = portable::CreateSoftwareWindow(Side, Side, nullptr);
    if (probe == nullptr) GTEST_SKIP() << "no memory for a " << Side << "x" << Side << " window";
    portable::DestroySoftwareWindow(probe);
    RunDegenerate(Side, Side, 256, 0, "16384x16384, 256 colours, full screen");
    RunDegenerate(Side, Side, 16, 0, "16384x16384, 16 colours, full screen");
    RunDegenerate(Side, Side, 1, 1, "16384x16384, monochrome, preview");
}

// ---------------------------------------------------------------------------
// Faults found by the fuzz targets.

// A Moon picture of another size than 32 by 32 once made an icon whose mask
// was read past MoonIconMask's 128 bytes (the mask was taken as the
// picture's size). Such a picture makes no icon now, and the previous icon
// stays.
std::vector<uint8_t> PackedPicture(int width, int height) {
    plat::BitmapInfoHeader header = {};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biClrUsed = 256;
    const size_t stride = (size_t(width) + 3) / 4 * 4;
    std::vector<uint8_t> bytes(40 + 1024 + stride * size_t(height), 0x80);
    std::memcpy(bytes.data(), &header, 40);
    return bytes;
}

TEST(DamagedMoonPicture, OnlyAThirtyTwoSquarePictureMakesTheIcon) {
    struct Row {
        int width, height;
        bool makesIcon;
    };
    const Row rows[] = {{32, 32, true}, {33, 32, false}, {64, 64, false}, {256, 1, false},
                        {32, 200, false}, {8, 8, false}};
    ResetMoonMarkerState();
    plat::Window window = portable::CreateSoftwareWindow(40, 40, nullptr);
    plat::Surface surface = plat::GetDC(window);
    BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, 0.25);  // the real picture
    ASSERT_NE(MoonIcon, nullptr);
    for (const Row& row : rows) {
        const plat::Icon previous = MoonIcon;
        std::vector<uint8_t> picture = PackedPicture(row.width, row.height);
        portable::OverrideEmbedded("moonicon", plat::RT_BITMAP, picture.data(),
                                   uint32_t(picture.size()));
        const int objects = portable::LiveObjectCount();
        BuildMoonPhaseIcon(surface, "moonicon", 32, 16, 14, 14, 0.25);
        EXPECT_EQ(MoonIcon != previous, row.makesIcon) << row.width << "x" << row.height;
        EXPECT_EQ(portable::LiveObjectCount(), objects) << row.width << "x" << row.height;
        portable::ClearEmbeddedOverride();
    }
    ResetMoonMarkerState();
    portable::DestroySoftwareWindow(window);
}

// A damaged coastline stream of long draws (each across the whole grid and
// back) on a large map once walked every pixel of every segment, on the
// surface or far off it: minutes of work. Only the steps on the surface are
// walked now, and they draw the same pixels as a line within the surface.
TEST(DamagedCoastline, LinesFarPastTheSurfaceCostOnlyTheirVisiblePart) {
    std::vector<uint8_t> stream(2, 0);
    while (stream.size() + 10 <= 65535) {
        for (uint8_t b : {0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xC1, 0x00, 0x00, 0x00, 0x00}) stream.push_back(b);
    }
    stream[0] = uint8_t((stream.size() - 2) >> 8);
    stream[1] = uint8_t(stream.size() - 2);

    fixtures::Canvas canvas = fixtures::MakeCanvas(97, 61);
    plat::Pen pen = plat::CreatePen(plat::PS_SOLID, 1, plat::Rgb(255, 255, 0));
    plat::Pen previousPen = plat::SelectObject(canvas.dc, pen);
    PolylineEnd = plat::Point{-1, -1};
    PolylineCount = 0;
    PolylineTarget = canvas.dc;
    const size_t decoded = DecodeVectorStream(stream.data(), stream.size(), 8192, 4096, PolylineSink);
    if (PolylineCount > 0) plat::Polyline(PolylineTarget, PolylinePoints, PolylineCount);
    PolylineTarget = nullptr;
    EXPECT_EQ(decoded, stream.size());
    // Every segment runs along the diagonal from the corner through the canvas.
    for (int x = 0; x < 61; ++x) EXPECT_EQ(fixtures::ValueAt(canvas, x, x), 255) << x;
    plat::SelectObject(canvas.dc, previousPen);
    plat::DeleteObject(pen);
    fixtures::FreeCanvas(canvas);
    ResetVectorBaseMapState();
}

// The walk that starts where a line enters the surface draws what the full
// walk draws: lines from far outside, on a small canvas, against the same
// lines on a canvas large enough to hold them.
TEST(DamagedCoastline, ClippedLinesDrawTheSamePixelsAsWholeOnes) {
    constexpr int Big = 400, Offset = 170, Small = 60;
    fixtures::Canvas big = fixtures::MakeCanvas(Big, Big);
    fixtures::Canvas small = fixtures::MakeCanvas(Small, Small);
    uint32_t state = 12345;
    auto next = [&state](int limit) {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % uint32_t(limit));
    };
    for (int k = 0; k < 300; ++k) {
        const plat::Point line[2] = {{next(Big), next(Big)}, {next(Big), next(Big)}};
        const plat::Point moved[2] = {{line[0].x - Offset, line[0].y - Offset},
                                      {line[1].x - Offset, line[1].y - Offset}};
        plat::Polyline(big.dc, line, 2);
        plat::Polyline(small.dc, moved, 2);
    }
    for (int y = 0; y < Small; ++y) {
        for (int x = 0; x < Small; ++x) {
            ASSERT_EQ(plat::GetPixel(small.dc, x, y), plat::GetPixel(big.dc, x + Offset, y + Offset))
                << x << "," << y;
        }
    }
    fixtures::FreeCanvas(big);
    fixtures::FreeCanvas(small);
}

}  // namespace
