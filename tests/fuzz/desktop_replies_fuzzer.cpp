// desktop_replies_fuzzer.cpp - what desktops reply to the wallpaper, read
// as the wallpaper reads it: sway's get_outputs and run_command replies
// (JSON) and the lines KDE Plasma's screen script prints. Whatever the
// bytes, nothing throws, and every monitor read has a name, a size of 1 to
// MaxMonitorSide pixels a side, a place within MaxMonitorPlace and a scale
// above 0 up to MaxMonitorScale.
//
// Input: the first byte chooses the reader (0 sway's outputs, 1 sway's
// results, 2 Plasma's lines); the rest is the reply.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/wallpaper.h"

namespace {

void CheckMonitors(const std::vector<desktop::Monitor>& monitors, bool named) {
    for (const desktop::Monitor& m : monitors) {
        if (named && m.name.empty()) std::abort();
        if (m.width < 1 || m.width > desktop::MaxMonitorSide || m.height < 1 || m.height > desktop::MaxMonitorSide)
            std::abort();
        if (std::abs(double(m.x)) > desktop::MaxMonitorPlace || std::abs(double(m.y)) > desktop::MaxMonitorPlace)
            std::abort();
        if (!(m.scale > 0 && m.scale <= desktop::MaxMonitorScale)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<desktop::Monitor> monitors;
    std::string error;
    switch (data[0] % 3) {
    case 0:
        if (desktop::ParseSwayOutputs(reply, &monitors, &error)) {
            CheckMonitors(monitors, true);
        } else if (error.empty() || !monitors.empty()) {
            std::abort();  // a refused reply says why and gives no monitor
        }
        break;
    case 1:
        if (!desktop::ParseSwayResults(reply, &error) && error.empty()) std::abort();
        break;
    case 2:
        if (desktop::ParseKdeScreens(reply, &monitors)) CheckMonitors(monitors, true);
        break;
    }
    return 0;
}
