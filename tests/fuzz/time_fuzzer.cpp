// time_fuzzer.cpp - the --time option of `info` and `render`: any text
// through options::ParseTime and the command line, and an accepted time
// through what the program does with it (the Sun and Moon, and a frame).
//
// Input: the option's value (no NUL: the command line cannot hold one).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ephemeris/lunar_phase.h"
#include "ephemeris/lunar_position.h"
#include "ephemeris/solar_position.h"
#include "ephemeris/time_scales.h"
#include "platform/linux/options.h"
#include "tests/display/render_helpers.h"

namespace {

bool Finite(double x) { return std::isfinite(x); }

// The command line's answer for the value: the same as ParseTime's (and
// "now" taken as the clock), and a refusal is one short line.
void CheckCommandLine(const char* mode, const std::string& value, bool accepted, int64_t seconds) {
    std::string option = "--time=" + value;
    std::string program = "terralume", modeWord = mode, dashO = "-o", file = "x.png";
    char* argv[] = {program.data(), modeWord.data(), option.data(), dashO.data(), file.data()};
    const int argc = std::strcmp(mode, "render") == 0 ? 5 : 3;
    options::CommandLine line;
    std::string error;
    const bool ok = options::ParseCommandLine(argc, argv, nullptr, &line, &error);
    const bool now = value == "now";
    if (ok != (accepted || now)) std::abort();
    if (ok && !now && (!line.haveTime || line.unixSeconds != seconds)) std::abort();
    if (ok && now && line.haveTime) std::abort();
    if (!ok && (error.empty() || error.find_first_of("\n\r") != std::string::npos ||
                error.size() > 400)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::memchr(data, 0, size) != nullptr) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t seconds = 0;
    int milliseconds = -1;
    std::string why;
    const bool accepted = options::ParseTime(text.c_str(), &seconds, &milliseconds, &why);
    CheckCommandLine("info", text, accepted, seconds);
    CheckCommandLine("render", text, accepted, seconds);
    if (!accepted) return 0;

    // The reading is the text's own date and time moved by its offset (a
    // leap second held at :59), in the UTC years allowed.
    if (milliseconds < 0 || milliseconds > 999 || !why.empty()) std::abort();
    const time_t t = time_t(seconds);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr) std::abort();
    if (utc.tm_year + 1900 < 1583 || utc.tm_year + 1900 > 9999) std::abort();
    long offset = 0;  // minutes east, as written after the time
    const size_t zone = text.find_first_of("Z+-", 19);
    if (zone == std::string::npos) std::abort();
    if (text[zone] != 'Z') {
        const std::string digits = text.substr(zone + 1);
        const long hours = std::strtol(digits.substr(0, 2).c_str(), nullptr, 10);
        const long minutes = digits.size() > 2 ? std::strtol(digits.substr(digits.size() - 2).c_str(), nullptr, 10) : 0;
        offset = (text[zone] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    const time_t local = t + offset * 60;
    std::tm written{};
    gmtime_r(&local, &written);
    const bool leap = text.compare(17, 2, "60") == 0;
    if (leap && (utc.tm_hour != 23 || utc.tm_min != 59 || utc.tm_sec != 59)) std::abort();
    char back[32];
    std::snprintf(back, sizeof back, "%04d-%02d-%02dT%02d:%02d:%02d", written.tm_year + 1900,
                  written.tm_mon + 1, written.tm_mday, written.tm_hour, written.tm_min,
                  leap ? 60 : written.tm_sec);
    if (text.compare(0, 19, back) != 0) std::abort();

    // What info reports at that time, and a frame drawn at it.
    const double jd = double(seconds) / 86400.0 + 2440587.5;
    double ra, dec, radius, lon;
    SunPosition(jd, &ra, &dec, &radius, &lon);
    if (!Finite(ra) || !Finite(dec) || !Finite(radius) || ra < 0 || ra >= 360 || std::fabs(dec) > 90)
        std::abort();
    double mlon, mlat, mdist, mra, mdec;
    MoonPosition(jd, &mlon, &mlat, &mdist);
    EclipticToEquatorial(jd, mlon, mlat, &mra, &mdec);
    if (!Finite(mra) || !Finite(mdec) || std::fabs(mdec) > 90) std::abort();
    double fraction, age, md, mdiam, sd, sdiam;
    const double phase = MoonPhase(jd, &fraction, &age, &md, &mdiam, &sd, &sdiam);
    if (!Finite(phase) || phase < 0 || phase > 1 || !Finite(fraction)) std::abort();
    const double gst = GreenwichSiderealTime(jd);
    if (!Finite(gst) || gst < 0 || gst >= 24) std::abort();

    const int before = portable::LiveObjectCount();
    plat::Window window = render::StartSaver(41, 27, seconds, (data[0] & 1) ? 256 : 16);
    if (LastMinuteDrawn != int((seconds % 3600 + 3600) % 3600 / 60)) std::abort();
    render::StopSaver(window);
    if (portable::LiveObjectCount() != before) std::abort();
    return 0;
}
