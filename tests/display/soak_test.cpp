// soak_test.cpp - the saver window through 48 simulated hours on the test
// clock, one timer tick a second through the portable timer queue, in
// Europe/London: the night of the spring change to summer time and the end
// of March, the night of the autumn change back, the wrap of the tick count,
// and the turn of the year.
//
// At every tick: a relayout happens exactly when the local minute is new
// (every relayout draws a frame of its own Julian date), the status text
// names the zone in effect (GMT or BST) and gives the local date. Over the
// run: the platform objects and the heap in use do not grow from the first
// relayout to the last, and end, after destruction, where they began.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include <unistd.h>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/saver_window.h"
#include "display/status_line.h"
#include "ephemeris/time_scales.h"
#include "platform/portable/portable.h"
#include "tests/display/render_helpers.h"

#if defined(__SANITIZE_ADDRESS__)
#define TERRALUME_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TERRALUME_ASAN 1
#endif
#endif
#ifdef TERRALUME_ASAN
// The sanitiser runtime's count of the bytes its allocator has given out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes of the heap in use. The sanitiser's allocator counts exactly what
// it has given out. glibc's count holds the chunks of its per-thread cache
// as in use (tests/CMakeLists.txt runs the tests with that cache off) and a
// chunk's unsplit remainder of up to 31 bytes, which depends on the free
// chunks at hand: it is compared within HeapSlack. A leak at every relayout,
// or at every remaking of the Moon icon, is larger.
#ifdef TERRALUME_ASAN
constexpr long HeapSlack = 0;
#else
constexpr long HeapSlack = 4096;
#endif

size_t HeapInUse() {
#ifdef TERRALUME_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

bool HeapCountIsMeaningful() {
#ifdef TERRALUME_ASAN
    return true;
#else
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
#endif
}

struct Stretch {
    const char* what;
    int64_t startUtc;  // Unix seconds
    int minutes;
};

// 29 + 9 + 1 + 9 = 48 hours.
const Stretch Stretches[] = {
    // 21:00 GMT Saturday to 02:00 BST Monday: two midnights, the change to
    // summer time at 01:00 GMT on Sunday, and the end of March.
    {"spring change and month end", 1711832400, 29 * 60},  // 2024-03-30 21:00 UTC
    // 22:00 BST to 06:00 GMT: midnight and the change back at 01:00 GMT,
    // which repeats the hour from 01:00 to 02:00.
    {"autumn change", 1729976400, 9 * 60},  // 2024-10-26 21:00 UTC
    // An hour around 22:46:28 UTC, when the tick count (milliseconds since
    // 1970 on the test clock) wraps past 2^32, as it does every 49.7 days.
    {"tick count wrap", 1735164988, 60},  // 2024-12-25 22:16:28 UTC
    // 20:00 GMT on New Year's Eve to 05:00: the end of the month and year.
    {"year end", 1735675200, 9 * 60},  // 2024-12-31 20:00 UTC
};

constexpr int64_t SummerTimeStarts = 1711846800;  // 2024-03-31 01:00 UTC
constexpr int64_t SummerTimeEnds = 1729990800;    // 2024-10-27 01:00 UTC

// Draws every character once on its own in the status line's colours, so
// that the glyph cache holds all its tiles before the heap is measured.
void WarmGlyphCache(plat::Window window) {
    plat::Surface surface = plat::GetDC(window);
    plat::SetBkMode(surface, plat::OPAQUE);
    plat::SetBkColor(surface, 0);
    plat::SetTextColor(surface, plat::Rgb(0, 255, 0));
    for (int c = 1; c < 256; ++c) {
        const char text[2] = {char(c), '\0'};
        plat::Rect band = {0, 0, 160, 40};
        plat::DrawTextA(surface, text, 1, &band, plat::DT_SINGLELINE | plat::DT_NOCLIP);
    }
    plat::ReleaseDC(window, surface);
}

struct SoakRun {
    int ticks = 0, relayouts = 0, placesMoved = 0, failures = 0;
    int objectsAtFirstRelayout = -1, objectsAtLastRelayout = -1;
    size_t heapAtFirstRelayout = 0, heapAtLastRelayout = 0;
};

// The saver in window from creation to destruction through the stretches,
// checking every tick.
void RunSaver(plat::Window window, const Stretch* stretches, int count, SoakRun* run) {
    portable::SetTestClock(stretches[0].startUtc, 0);
    plat::SaverWindow = window;
    portable::SendMessage(window, plat::WM_CREATE, 0, 0);
    EXPECT_STREQ(ZoneNames[0], "GMT");
    EXPECT_STREQ(ZoneNames[1], "BST");

    int previousMinute = -1;
    double previousFrame = FrameJulianDate;
    plat::Rect previousMap = MapRect;
    bool skipped = false;  // the first tick after creation draws nothing
    for (int k = 0; k < count; ++k) {
        const Stretch& stretch = stretches[k];
        if (k > 0) portable::SetTestClock(stretch.startUtc, 0);
        for (int second = 1; second <= stretch.minutes * 60; ++second) {
            portable::AdvanceTestClock(1000);
            if (portable::MillisecondsToNextTimer(window) != 0) continue;
            ++run->ticks;
            portable::DispatchDueTimers(window);
            if (run->failures > 10) continue;

            const int64_t now = stretch.startUtc + second;
            const time_t t = time_t(now);
            std::tm local{};
            localtime_r(&t, &local);
            const bool relaidOut = FrameJulianDate != previousFrame;
            const bool newMinute = skipped && local.tm_min != previousMinute;
            if (relaidOut != newMinute || (relaidOut && LastMinuteDrawn != local.tm_min)) {
                ADD_FAILURE() << stretch.what << ", tick at " << now << ": relayout " << relaidOut << ", new minute "
                              << newMinute << ", LastMinuteDrawn " << LastMinuteDrawn;
                ++run->failures;
            }
            if (skipped) previousMinute = local.tm_min;
            skipped = true;
            if (relaidOut) {
                ++run->relayouts;
                previousFrame = FrameJulianDate;
                if (std::memcmp(&MapRect, &previousMap, sizeof MapRect) != 0) ++run->placesMoved;
                previousMap = MapRect;
                run->objectsAtLastRelayout = portable::LiveObjectCount();
                run->heapAtLastRelayout = HeapInUse();
                if (run->objectsAtFirstRelayout < 0) {
                    run->objectsAtFirstRelayout = run->objectsAtLastRelayout;
                    run->heapAtFirstRelayout = run->heapAtLastRelayout;
                }
            }

            // The status text: the clock, the zone in effect and the date.
            const bool summer = now >= SummerTimeStarts && now < SummerTimeEnds;
            std::tm reading{};
            CaptureClock(&reading, 1);
            char text[80];
            BuildStatusText(&reading, text, sizeof text);
            char clock[16];
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d %s", local.tm_hour, local.tm_min,
                          local.tm_sec, summer ? "BST" : "GMT");
            char date[32];
            std::snprintf(date, sizeof date, " %d/%02d/%d ", local.tm_mon + 1, local.tm_mday,
                          local.tm_year + 1900);
            if (std::strstr(text, clock) == nullptr || std::strstr(text, date) == nullptr) {
                ADD_FAILURE() << stretch.what << ", at " << now << " the status text is \"" << text << "\"";
                ++run->failures;
            }
        }
    }
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    plat::SaverWindow = nullptr;
    ResetMoonMarkerState();     // the icon and the frame's table live as long
    ResetDayNightFrameState();  // as the process; the tests release them
}

TEST(Soak, FortyEightHoursOfTicksAcrossMidnightsChangesOfTimeAndTheYearEnd) {
    ResetDisplayModules();
    const std::string settings = "/tmp/terralume-soak-" + std::to_string(getpid()) + ".conf";
    {
        std::FILE* file = std::fopen(settings.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("ShowMoon=1\n[intl]\niDate=0\niTime=1\nsDate=/\nsTime=:\n", file);
        std::fclose(file);
    }
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone("Europe/London");
    portable::SetDisplayDepth(32);
    plat::Window window = portable::CreateSoftwareWindow(160, 100, ScreenSaverProc);
    ASSERT_NE(window, nullptr);

    // The caches and scratch buffers that last as long as the process (glyph
    // tiles, stretch columns, the handle table) take their size first: every
    // glyph, and a quarter of an hour of the saver.
    WarmGlyphCache(window);
    const Stretch warmUp = {"warm-up", Stretches[0].startUtc, 15};
    SoakRun first;
    RunSaver(window, &warmUp, 1, &first);
    EXPECT_EQ(first.relayouts, 15 + 1);
    const int objectsAtStart = portable::LiveObjectCount();
    const size_t heapAtStart = HeapInUse();

    SoakRun run;
    RunSaver(window, Stretches, int(std::size(Stretches)), &run);
    EXPECT_EQ(run.failures, 0);
    EXPECT_EQ(run.ticks, 48 * 3600);
    // Each minute of the 48 hours, the first one after creation, and the
    // first ticks after the two jumps that land on another minute (a jump of
    // whole hours lands on the minute last drawn, which waits).
    EXPECT_EQ(run.relayouts, 48 * 60 + 3);
    EXPECT_GT(run.placesMoved, run.relayouts * 9 / 10);
    EXPECT_EQ(run.objectsAtLastRelayout, run.objectsAtFirstRelayout);
    EXPECT_EQ(portable::LiveObjectCount(), objectsAtStart);
    if (HeapCountIsMeaningful()) {
        EXPECT_LE(std::labs(long(run.heapAtLastRelayout) - long(run.heapAtFirstRelayout)), HeapSlack)
            << run.heapAtFirstRelayout << " bytes at the first relayout, " << run.heapAtLastRelayout
            << " at the last";
        EXPECT_LE(std::labs(long(HeapInUse()) - long(heapAtStart)), HeapSlack)
            << heapAtStart << " bytes at the start, " << HeapInUse() << " at the end";
    } else {
        std::printf("the heap is not compared: set GLIBC_TUNABLES=glibc.malloc.tcache_count=0\n");
    }

    portable::DestroySoftwareWindow(window);
    ResetDisplayModules();
    portable::SetSettingsFile(nullptr);
    std::remove(settings.c_str());
    portable::SetTimeZone(nullptr);
    portable::UseSystemClock();
}

}  // namespace
