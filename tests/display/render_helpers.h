// render_helpers.h - running the real saver window procedure on a software
// window at a fixed UTC time, for the render tests of the frame and the
// vector map.
#ifndef TERRALUME_TESTS_RENDER_HELPERS_H
#define TERRALUME_TESTS_RENDER_HELPERS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

namespace render {

// A framebuffer pixel (0x00RRGGBB) of a Windows colour value (0x00BBGGRR).
inline uint32_t PixelOf(plat::ColorRef c) {
    return (plat::RedOf(c) << 16) | (plat::GreenOf(c) << 8) | plat::BlueOf(c);
}
inline uint32_t PixelOf(const plat::RgbQuad& q) {
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}
inline uint32_t Complement(uint32_t pixel) { return ~pixel & 0x00FFFFFF; }

inline uint32_t At(plat::Window window, int x, int y) {
    portable::Framebuffer fb = portable::WindowPixels(window);
    return fb.pixels[size_t(y) * size_t(fb.stride) + size_t(x)] & 0x00FFFFFF;
}

constexpr uint32_t Black = 0x000000;
constexpr uint32_t PureGreen = 0x00FF00;

// Julian date (UTC) of a Unix time.
inline double JulianOfUnix(int64_t unixSeconds) { return double(unixSeconds) / 86400.0 + 2440587.5; }

// The saver in a software window of width by height at unixSeconds (UTC) in
// zone tz, with DisplayColours decided as colours before creation and the
// Moon off: creation, the ignored first tick and the first relayout. A seed
// of 0 or more reseeds the generator after creation, as `render --seed` does.
inline plat::Window StartSaver(int width, int height, int64_t unixSeconds, int colours,
                               const char* tz = "UTC", int seed = -1) {
    ResetDisplayModules();
    static std::string settings = "/tmp/terralume-render-test-" + std::to_string(getpid()) + ".conf";
    std::remove(settings.c_str());
    portable::SetSettingsFile(settings.c_str());
    portable::SetTimeZone(tz);
    portable::SetTestClock(unixSeconds, 0);
    DisplayColours = colours;
    plat::Window window = portable::CreateSoftwareWindow(width, height, ScreenSaverProc);
    plat::SaverWindow = window;
    MapOptions options;
    options.showMoon = false;
    plat::CreateStruct create{};
    create.lpCreateParams = &options;
    portable::SendMessage(window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    if (seed >= 0) std::srand(unsigned(seed));
    portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);  // ignored
    portable::SendMessage(window, plat::WM_TIMER, SaverTimerId, 0);  // the first relayout
    return window;
}

inline void StopSaver(plat::Window window) {
    portable::SendMessage(window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(window);
    plat::SaverWindow = nullptr;
    portable::FailStretchWiderThan(0);
    ResetDisplayModules();
}

}  // namespace render

#endif
