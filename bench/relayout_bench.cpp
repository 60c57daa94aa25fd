// relayout_bench.cpp - the saver's per-minute and per-second work on the
// software surface at real screen sizes.
//
//   ImageRelayout/W/H    a whole image-mode relayout (base picture, day and
//                        night bits, clearing, the stretched picture, the
//                        status line, the Moon)
//   StatusLineTick/Z/W/H a tick within the minute last drawn, in zone Z
//                        (UTC, and one that keeps daylight-saving time)
//   ZoneSearch/Z         the zone record's search for the kinds of time
//                        around the reading, made once a day (each
//                        iteration is a reading a day after the last)
//   VectorBaseMapBuild   decoding the coastlines into the base map bitmap
//   VectorRelayout/W/H   a later vector-mode relayout (copy, inverted spans,
//                        status line, Moon)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "display/vector_base_map.h"
#include "mapdata/earth_image.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/display/display_state.h"

namespace {

constexpr int64_t JuneSolstice2006 = 1150892760;  // 2006-06-21 12:26 UTC

// The saver in a software window, created and through its first relayout.
plat::Window StartSaver(int width, int height, int colours, const char* zone = "UTC") {
    ResetDisplayModules();
    static std::string settings = "/tmp/terralume-bench-" + std::to_string(getpid()) + ".conf";
    std::remove(settings.c_str());
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone(zone);
    portable::SetTestClock(JuneSolstice2006, 0);
    DisplayColours = colours;
    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    plat::SaverWindow = window;
    portable::SendMessage(window, plat::WM_CREATE, 0, 0);
    portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
    portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);
    return window;
}

void StopSaver(plat::Window window) {
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
}

// A relayout on every iteration: the minute last drawn is forgotten first.
void Relayout(benchmark::State& state, int colours) {
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), colours);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        LastMinuteDrawn = -1;
        UpdateDisplay(window, surface);
        benchmark::ClobberMemory();
    }
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void ImageRelayout(benchmark::State& state) { Relayout(state, 256); }
void VectorRelayout(benchmark::State& state) { Relayout(state, 16); }

void StatusLineTick(benchmark::State& state, const char* zone) {
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), 256, zone);
    plat::Surface surface = plat::GetDC(window);
    plat::Rect damage{};
    portable::TakeDamage(window, &damage);
    for (auto _ : state) {
        UpdateDisplay(window, surface);
        benchmark::ClobberMemory();
    }
    // Only the band directly above the map may have changed.
    if (portable::TakeDamage(window, &damage)) {
        state.counters["damage_rows"] = damage.bottom - damage.top;
        if (damage.top < MapRect.top - LineHeight || damage.bottom > MapRect.top)
            state.SkipWithError("the tick drew outside the status line's band");
    }
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void ZoneSearch(benchmark::State& state, const char* zone) {
    portable::SetTimeZone(zone);
    portable::SetTestClock(JuneSolstice2006, 0);
    plat::TimeZoneInformation record;
    for (auto _ : state) {
        portable::AdvanceTestClock(86400 * 1000);
        benchmark::DoNotOptimize(plat::GetTimeZoneInformation(&record));
    }
    portable::SetTimeZone(nullptr);
}

void VectorBaseMapBuild(benchmark::State& state) {
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), 16);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        ReleaseMapBitmap();
        DrawVectorBaseMap(window, surface);
        benchmark::ClobberMemory();
    }
    state.counters["map_width"] = MapRect.right - MapRect.left;
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

}  // namespace

BENCHMARK(ImageRelayout)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StatusLineTick, utc, "UTC")->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(StatusLineTick, berlin, "Europe/Berlin")
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoneSearch, utc, "UTC")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ZoneSearch, berlin, "Europe/Berlin")->Unit(benchmark::kMicrosecond);
BENCHMARK(VectorBaseMapBuild)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(VectorRelayout)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
