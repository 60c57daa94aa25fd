// cities_bench.cpp - what the cities add to the saver's work at 1920x1080
// and 3840x2160 on the software surface.
//
//   Relayout/C/W/H/R   a relayout in the classic style (R 0) or the
//                      realistic one (R 1), without (C 0) and with (C 1)
//                      the default cities (about 30 labels): the difference
//                      is what the labels add
//   LabelsRedraw/W/H/R the labels alone laid out and drawn over the map:
//                      the work of a new minute's times (R 1: mixed with
//                      the realistic map in linear light)
//   LabelsOverMap/W/H/R  the same, over the map as the frame left it: before
//                      each drawing (not timed) the map is put back as it
//                      was without labels, as a new minute's frame is
//   Tick/C/W/H         a tick within the minute, without and with cities:
//                      the status line alone either way
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "display/city_labels.h"
#include "display/day_night_frame.h"
#include "display/saver_window.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/display/display_state.h"

namespace {

constexpr int64_t Equinox2027 = 1805544000;  // 2027-03-20 12:00 UTC

plat::Window StartSaver(int width, int height, bool cities, bool realistic = false) {
    ResetDisplayModules();
    static std::string settings = "/tmp/terralume-cities-bench-" + std::to_string(getpid()) + ".conf";
    std::remove(settings.c_str());
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone("Europe/Berlin");
    portable::SetTestClock(Equinox2027, 0);
    DisplayColours = 256;
    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    plat::SaverWindow = window;
    MapOptions options;
    options.showCities = cities;
    options.style = realistic ? MapStyle::Realistic : MapStyle::Classic;
    plat::CreateStruct create{};
    create.lpCreateParams = &options;
    portable::SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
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

void Relayout(benchmark::State& state) {
    plat::Window window = StartSaver(int(state.range(1)), int(state.range(2)), state.range(0) != 0, state.range(3) != 0);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        LastMinuteDrawn = -1;
        UpdateDisplay(window, surface);
        benchmark::ClobberMemory();
    }
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void LabelsRedraw(benchmark::State& state) {
    const bool realistic = state.range(2) != 0;
    const LabelColours colours = realistic ? LabelColours::Linear : LabelColours::Palette;
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), false, realistic);
    plat::Surface surface = plat::GetDC(window);
    const plat::Rect map = {MapRect.left, MapRect.top, MapRect.left + MapWidth - 1, MapRect.top + MapHeight - 1};
    int64_t when = Equinox2027;
    std::vector<CityLabel> labels;
    for (auto _ : state) {
        when += 60;
        DrawCityLabels(surface, map, map, 0, when, "", colours, nullptr, 0);
        benchmark::ClobberMemory();
    }
    LayoutCityLabels(surface, map, map, 0, when, ChosenCitiesOf(""), nullptr, 0, &labels);
    int placed = 0;
    for (const CityLabel& l : labels) placed += l.placed;
    state.counters["labels"] = double(labels.size());
    state.counters["placed"] = placed;
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void LabelsOverMap(benchmark::State& state) {
    const bool realistic = state.range(2) != 0;
    const LabelColours colours = realistic ? LabelColours::Linear : LabelColours::Palette;
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), false, realistic);
    plat::Surface surface = plat::GetDC(window);
    const plat::Rect map = {MapRect.left, MapRect.top, MapRect.left + MapWidth - 1, MapRect.top + MapHeight - 1};
    const int width = map.right - map.left, height = map.bottom - map.top;
    plat::Surface saved = plat::CreateCompatibleDC(surface);
    plat::Bitmap savedBits = plat::CreateCompatibleBitmap(surface, width, height);
    plat::Bitmap previous = plat::SelectObject(saved, savedBits);
    plat::BitBlt(saved, 0, 0, width, height, surface, map.left, map.top, plat::SRCCOPY);
    int64_t when = Equinox2027;
    for (auto _ : state) {
        state.PauseTiming();
        plat::BitBlt(surface, map.left, map.top, width, height, saved, 0, 0, plat::SRCCOPY);
        state.ResumeTiming();
        when += 60;
        DrawCityLabels(surface, map, map, 0, when, "", colours, nullptr, 0);
        benchmark::ClobberMemory();
    }
    plat::SelectObject(saved, previous);
    plat::DeleteObject(savedBits);
    plat::DeleteDC(saved);
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

void Tick(benchmark::State& state) {
    plat::Window window = StartSaver(int(state.range(1)), int(state.range(2)), state.range(0) != 0);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        UpdateDisplay(window, surface);
        benchmark::ClobberMemory();
    }
    plat::ReleaseDC(window, surface);
    StopSaver(window);
}

}  // namespace

BENCHMARK(Relayout)->ArgsProduct({{0, 1}, {1920}, {1080}, {0, 1}})->ArgsProduct({{0, 1}, {3840}, {2160}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LabelsRedraw)->ArgsProduct({{1920}, {1080}, {0, 1}})->ArgsProduct({{3840}, {2160}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LabelsOverMap)->ArgsProduct({{1920}, {1080}, {0, 1}})->ArgsProduct({{3840}, {2160}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Tick)->Args({0, 1920, 1080})->Args({1, 1920, 1080})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
