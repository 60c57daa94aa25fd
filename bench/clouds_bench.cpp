// clouds_bench.cpp - what the live clouds cost the saver, on the software
// surface.
//
//   CloudMapStart/W/H     what the clouds add to the saver's start: a
//                         4096x2048 cloud map (a grey JPEG of cloud-like
//                         noise, about as detailed as a real one) decoded and
//                         checked, and resampled to a W x H map
//   CloudMapDecode        the decoding and checking alone
//   SaverStart/W/H/C      the saver's first realistic relayout on a W x H
//                         screen (the Earth's pictures decoded and resampled),
//                         without (C 0) and with (C 1) the 4096x2048 cloud map,
//                         decoded on a thread of its own as the saver does:
//                         the difference is what the clouds add to the start
//   CloudRelayout/W/H/C   a realistic relayout at the same map size, without
//                         (C 0) and with (C 1) clouds: the difference is what
//                         the clouds add to a relayout
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "display/realistic_frame.h"
#include "display/saver_window.h"
#include "mapdata/cloud_map.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/display/display_state.h"

namespace {

constexpr int64_t JuneSolstice2006 = 1150892760;  // 2006-06-21 12:26 UTC

// Value noise of five octaves, thresholded like clouds: 4096x2048 grey
// bytes, encoded at quality 90.
std::vector<uint8_t> MakeCloudJpeg() {
    const int w = 4096, h = 2048;
    std::vector<uint8_t> grey(size_t(w) * h);
    std::vector<float> lattice(257 * 129);
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (float& v : lattice) v = random();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0, amplitude = 0.5f;
            for (int octave = 0; octave < 5; ++octave) {
                const float scale = float(1 << octave) / 32.0f;
                const float fx = x * scale, fy = y * scale;
                const int ix = int(fx) % 256, iy = int(fy) % 128;
                const float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
                const float a = lattice[size_t(iy) * 257 + ix], b = lattice[size_t(iy) * 257 + ix + 1];
                const float c = lattice[size_t(iy + 1) * 257 + ix], d = lattice[size_t(iy + 1) * 257 + ix + 1];
                sum += amplitude * ((a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty);
                amplitude *= 0.5f;
            }
            const float cloud = std::fmax(0.0f, std::fmin(1.0f, (sum - 0.45f) * 3.0f));
            grey[size_t(y) * w + x] = uint8_t(255 * cloud);
        }
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &grey[size_t(info.next_scanline) * w];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

const std::vector<uint8_t>& CloudJpeg() {
    static const std::vector<uint8_t> bytes = MakeCloudJpeg();
    return bytes;
}

void CloudMapDecode(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = CloudJpeg();
    for (auto _ : state) {
        CloudMap map;
        if (DecodeCloudMap(jpeg.data(), jpeg.size(), &map) != CloudMapFault::None) state.SkipWithError("no map");
        FreeCloudMap(&map);
    }
    state.counters["jpeg_kb"] = double(jpeg.size()) / 1024;
}

void CloudMapStart(benchmark::State& state) {
    const std::vector<uint8_t>& jpeg = CloudJpeg();
    const int w = int(state.range(0)), h = int(state.range(1));
    const double now = 2440587.5 + JuneSolstice2006 / 86400.0;
    for (auto _ : state) {
        CloudMap map;
        if (DecodeCloudMap(jpeg.data(), jpeg.size(), &map) != CloudMapFault::None) state.SkipWithError("no map");
        map.time = JuneSolstice2006;
        OfferCloudMap(&map);
        float fade = 0;
        if (PrepareCloudPicture(w, h, 0, now, &fade) == nullptr) state.SkipWithError("no picture");
        benchmark::ClobberMemory();
    }
    ResetCloudMapState();
}

plat::Window StartSaver(int width, int height, bool clouds) {
    ResetDisplayModules();
    static std::string settings = "/tmp/terralume-clouds-bench-" + std::to_string(getpid()) + ".conf";
    std::remove(settings.c_str());
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone("UTC");
    portable::SetTestClock(JuneSolstice2006, 0);
    DisplayColours = 256;
    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    plat::SaverWindow = window;
    MapOptions options;
    options.style = MapStyle::Realistic;
    options.clouds = clouds;
    plat::CreateStruct create{};
    create.lpCreateParams = &options;
    portable::SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    ChooseMapRect(window);
    plat::Surface surface = plat::GetDC(window);
    DrawRealisticFrame(window, &MapRect, surface);
    plat::ReleaseDC(window, surface);
    return window;
}

void CloudRelayout(benchmark::State& state) {
    const bool clouds = state.range(2) != 0;
    if (clouds) {
        CloudMap map;
        DecodeCloudMap(CloudJpeg().data(), CloudJpeg().size(), &map);
        map.time = JuneSolstice2006;
        OfferCloudMap(&map);
    }
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), clouds);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        ChooseMapRect(window);  // a new place, the same size
        DrawRealisticFrame(window, &MapRect, surface);
        benchmark::ClobberMemory();
    }
    state.counters["map_width"] = MapRect.right - MapRect.left;
    plat::ReleaseDC(window, surface);
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
    ResetCloudMapState();
}

void DecodeAndOffer() {
    CloudMap map;
    DecodeCloudMap(CloudJpeg().data(), CloudJpeg().size(), &map);
    map.time = JuneSolstice2006;
    OfferCloudMap(&map);
}

void SaverStart(benchmark::State& state) {
    const bool clouds = state.range(2) != 0;
    CloudJpeg();  // made before the runs
    plat::Window window = StartSaver(int(state.range(0)), int(state.range(1)), clouds);
    plat::Surface surface = plat::GetDC(window);
    for (auto _ : state) {
        ReleaseRealisticFrame();
        ResetCloudMapState();
        std::thread decoding;
        if (clouds) {
            ExpectCloudMap();
            decoding = std::thread(DecodeAndOffer);
        }
        DrawRealisticFrame(window, &MapRect, surface);
        if (decoding.joinable()) decoding.join();
        benchmark::ClobberMemory();
    }
    state.counters["map_width"] = MapRect.right - MapRect.left;
    plat::ReleaseDC(window, surface);
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    ResetDisplayModules();
    ResetCloudMapState();
}

}  // namespace

BENCHMARK(SaverStart)->Args({3840, 2160, 0})->Args({3840, 2160, 1})->Args({1920, 1080, 0})->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CloudMapDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CloudMapStart)->Args({1920, 960})->Args({3840, 1920})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CloudRelayout)->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
