// whole_map_bench.cpp - the whole map as one picture (render --fill, the
// wallpapers) and the picture files it is written to.
//
//   WholeMap/STYLE/W/H     DrawWholeMap at W x H, stretched, with the Moon,
//                          the pictures already made (a wallpaper drawn again)
//   WholeMapFirst/STYLE/W/H  the same from nothing: the pictures decoded and
//                          resampled each time, as a render does once
//   WholeMapPixels/W/H/T   the realistic whole map drawn once straight into
//                          three-byte pixels (DrawWholeMapPixels, as render
//                          --fill draws it), on at most T threads (0: one for
//                          each processor it may use); CPU is the whole
//                          process's
//   WritePng/STYLE/W/H     the whole map's pixels written as a PNG
//   WriteJpeg/STYLE/W/H    ... as a JPEG of quality 90 (for both, CPU is the
//                          whole process's)
// STYLE 0 is classic, 1 realistic. The files go to /dev/null.
//
// The figures of whole processes (`terralume render ...`) come from
// render_times.sh beside this file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mapdata/bands.h"
#include "platform/linux/image_files.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/display/display_state.h"

namespace {

constexpr double JuneSolstice2006 = 2453908.25;  // 18:00 UT

struct Canvas {
    plat::Window window;
    plat::Surface surface;
};

Canvas Open(int width, int height) {
    ResetDisplayModules();
    portable::SetDisplayDepth(32);
    Canvas c;
    c.window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    c.surface = plat::GetDC(c.window);
    return c;
}

void Close(Canvas* c) {
    plat::ReleaseDC(c->window, c->surface);
    portable::DestroySoftwareWindow(c->window);
    ReleaseWholeMap();
    ResetDisplayModules();
}

void WholeMap(benchmark::State& state) {
    const int w = int(state.range(1)), h = int(state.range(2));
    MapOptions options;  // stretched, with the Moon
    options.style = MapStyle(state.range(0));
    Canvas c = Open(w, h);
    DrawWholeMap(c.surface, w, h, options, JuneSolstice2006);
    for (auto _ : state) {
        if (!DrawWholeMap(c.surface, w, h, options, JuneSolstice2006))
            state.SkipWithError("nothing drawn");
        benchmark::ClobberMemory();
    }
    Close(&c);
}

void WholeMapFirst(benchmark::State& state) {
    const int w = int(state.range(1)), h = int(state.range(2));
    MapOptions options;  // stretched, with the Moon
    options.style = MapStyle(state.range(0));
    Canvas c = Open(w, h);
    for (auto _ : state) {
        ReleaseWholeMap();
        if (!DrawWholeMap(c.surface, w, h, options, JuneSolstice2006))
            state.SkipWithError("nothing drawn");
        benchmark::ClobberMemory();
    }
    Close(&c);
}

void WholeMapPixels(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    ResetDisplayModules();
    const size_t stride = 3 * size_t(w);
    std::vector<uint8_t> pixels(stride * size_t(h));
    MapOptions options;  // stretched, with the Moon
    options.style = MapStyle::Realistic;
    SetBandThreadLimit(int(state.range(2)));
    for (auto _ : state) {
        if (!DrawWholeMapPixels(pixels.data(), stride, w, h, options, JuneSolstice2006))
            state.SkipWithError("nothing drawn");
        benchmark::ClobberMemory();
    }
    SetBandThreadLimit(0);
    ReleaseWholeMap();
    ResetDisplayModules();
}

template <bool Jpeg>
void WriteFile(benchmark::State& state) {
    const int w = int(state.range(1)), h = int(state.range(2));
    MapOptions options;  // stretched, with the Moon
    options.style = MapStyle(state.range(0));
    Canvas c = Open(w, h);
    DrawWholeMap(c.surface, w, h, options, JuneSolstice2006);
    const portable::Framebuffer frame = portable::WindowPixels(c.window);
    std::vector<const uint32_t*> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[size_t(y)] = frame.pixels + size_t(y) * size_t(frame.stride);
    // The bytes counted and dropped: the encoders' time alone.
    size_t bytes = 0;
    const image_files::Sink sink = {&bytes, [](void* context, const void*, size_t size) {
                                        *static_cast<size_t*>(context) += size;
                                        return true;
                                    }};
    for (auto _ : state) {
        std::string error;
        const bool ok = Jpeg ? image_files::WriteJpeg(sink, rows.data(), w, h, image_files::JpegQuality, &error)
                             : image_files::WritePng(sink, rows.data(), w, h, &error);
        if (!ok) state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(bytes);
    Close(&c);
}

}  // namespace

BENCHMARK(WholeMap)->Args({0, 2048, 1024})->Args({1, 2048, 1024})->Args({1, 3840, 2160})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeMapFirst)->Args({0, 2048, 1024})->Args({1, 2048, 1024})->Args({1, 3840, 2160})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeMapPixels)->Args({3840, 2160, 0})->Args({3840, 2160, 1})->Args({2048, 1024, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(WriteFile, false)->Name("WritePng")->Args({0, 2048, 1024})->Args({1, 2048, 1024})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(WriteFile, true)->Name("WriteJpeg")->Args({1, 2048, 1024})->Args({1, 3840, 2160})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
