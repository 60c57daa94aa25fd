// realistic_bench.cpp - the realistic style's work on the software surface
// at real screen sizes.
//
//   RealisticRelayout/W/H/T  a relayout in realistic style at the same map
//                          size: clearing, shading, the blit, the status
//                          line, the Moon; the pictures already made; on at
//                          most T threads (0: one for each processor it may use).
//                          The counters give the process's resident memory
//                          (rss_mb) and its peak (peak_mb) after the runs.
//   RealisticShading/W/H/T the shading alone, into the map's buffer, on at
//                          most T threads (0: one for each processor it may use;
//                          1 gives the cost of the pixels alone)
//   RealisticStart/W/H     what the saver's first realistic relayout adds:
//                          both pictures decoded side by side and resampled
//                          to the map's size
//   DecodePair/N           the two N-pixel-wide JPEG pictures decoded side by
//                          side, as the start does, without resampling
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "mapdata/bands.h"
#include "mapdata/realistic_pictures.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/display/display_state.h"

namespace {

constexpr int64_t JuneSolstice2006 = 1150892760;  // 2006-06-21 12:26 UTC

// A figure of /proc/self/status in megabytes ("VmRSS", "VmHWM"), or -1.
double StatusMegabytes(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    double value = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') value = std::atof(line + length + 1) / 1024;
    std::fclose(f);
    return value;
}

// The saver created in a software window, the map's place chosen, the
// realistic frame drawn once (pictures made).
plat::Window StartSaver(int width, int height) {
    ResetDisplayModules();
    static std::string settings = "/tmp/terralume-bench-" + std::to_string(getpid()) + ".conf";
    std::remove(settings.c_str());
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone("UTC");
    portable::SetTestClock(JuneSolstice2006, 0);
    DisplayColours = 256;
    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    plat::SaverWindow = window;
    portable::SendMessage(window, plat::WM_CREATE, 0, 0);
    SaverOptions.showMoon = true;
    ChooseMapRect(window);
    plat::Surface surface = plat::GetDC(window);
    DrawRealisticFrame(window, &MapRect, surface);
    plat::ReleaseDC(window, surface);
    return window;
}

void StopSaver(plat::Window window) {
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
    std::remove(("/tmp/terralume-bench-" + std::to_string(getpid()) + ".conf").c_str());
}

void RealisticRelayout(benchmark::State& state) {
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)));
    SetBandThreadLimit(int(state.range(2)));
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        ChooseMapRect(window);  // a new place, the same size
        LastPositionDate = -1e10;
        DrawRealisticFrame(window, &MapRect, surface);
        PlaceRealisticMoon(window, surface, &MapRect, FrameJulianDate);
        benchmark::ClobberMemory();
    }
    state.counters["map_width"] = MapRect.right - MapRect.left;
    state.counters["rss_mb"] = StatusMegabytes("VmRSS");
    state.counters["peak_mb"] = StatusMegabytes("VmHWM");
    SetBandThreadLimit(0);
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void RealisticShading(benchmark::State& state) {
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)));
    SetBandThreadLimit(int(state.range(2)));
    const int w = MapRect.right - MapRect.left, h = MapRect.bottom - MapRect.top;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    RealisticSky sky{};
    RealisticSkyAt(FrameJulianDate, &sky);
    for (auto _ : state) {
        ShadeRealisticMap(RealisticDay, RealisticWater, w, h, sky, 0, 0, out.data(), w);
        benchmark::ClobberMemory();
    }
    state.counters["map_width"] = w;
    SetBandThreadLimit(0);
    StopSaver(window);
}

void RealisticStart(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state) {
        ReleaseRealisticPictures();
        if (!PrepareRealisticPictures(w, h, 0)) state.SkipWithError("the pictures cannot be had");
        benchmark::ClobberMemory();
    }
    ReleaseRealisticPictures();
}

// A picture decoded into a fresh block, as the start decodes it.
struct Picture {
    const char* name;
    uint32_t* pixels = nullptr;
    int rows = 0;
    ~Picture() { FreePixelBlock(pixels); }
};

void Decode(Picture* p) {
    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    if (plat::GetJpegResourceBits(nullptr, p->name, "JPEG", &header, nullptr) <= 0) return;
    p->pixels = NewPixelBlock(header.biSizeImage / 4);
    if (p->pixels != nullptr) p->rows = plat::GetJpegResourceBits(nullptr, p->name, "JPEG", &header, p->pixels);
}

void DecodePair(benchmark::State& state) {
    const bool small = state.range(0) <= 2048;
    for (auto _ : state) {
        Picture day{small ? "day2048" : "day4096"}, night{small ? "night2048" : "night4096"};
        std::thread other(Decode, &night);
        Decode(&day);
        other.join();
        if (day.rows == 0 || night.rows == 0) state.SkipWithError("a picture did not decode");
        benchmark::DoNotOptimize(day.pixels);
        benchmark::DoNotOptimize(night.pixels);
    }
}

}  // namespace

BENCHMARK(RealisticRelayout)->Args({1920, 1080, 0})->Args({3840, 2160, 0})->Args({1920, 1080, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RealisticShading)->Args({1920, 1080, 0})->Args({3840, 2160, 0})->Args({1920, 1080, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RealisticStart)->Args({960, 480})->Args({1920, 960})->Args({3840, 1920})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodePair)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
