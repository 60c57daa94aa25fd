// main.cpp - the terralume command: the saver on an X display (its own
// window, XScreenSaver's window or a preview), `info`, `render`,
// `wallpaper` and --add-to-xscreensaver.
//
// Without a mode and without a display (DISPLAY unset or empty, no
// --display) it renders the Earth now to a PNG and prints the path, so the
// program does something useful anywhere. A display that is named but
// cannot be opened is an error, not a reason for the picture.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <unistd.h>

#include "display/display.h"
#include "platform/linux/clouds.h"
#include "platform/linux/hosts.h"
#include "platform/linux/options.h"
#include "platform/portable/portable.h"

namespace {

constexpr const char* ProgramVersion = TERRALUME_VERSION;

// The drawing's options: the stored setting's, under what the command line
// says.
MapOptions MapOptionsFrom(const options::CommandLine& line) {
    MapOptions map;
    MapOptionsFromSetting(&map);
    if (const std::optional<MapStyle> style = options::StyleAsked(line)) map.style = *style;
    if (line.showMoon) map.showMoon = *line.showMoon;
    map.centreLongitude = line.centre;
    map.twilightLines = line.twilightLines;
    if (line.showCities) map.showCities = *line.showCities;
    if (line.cities) map.cities = *line.cities;
    if (map.showCities) hosts::WarnAboutCities(map.cities);
    if (line.clouds) map.clouds = *line.clouds;
    return map;
}

hosts::RenderRequest RequestFrom(const options::CommandLine& line) {
    hosts::RenderRequest request;
    request.width = line.width;
    request.height = line.height;
    request.unixSeconds = line.unixSeconds;
    request.milliseconds = line.milliseconds;
    if (!line.haveTime) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        request.unixSeconds = now.tv_sec;
        request.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    }
    request.colours = line.colours;
    request.haveSeed = line.haveSeed;
    request.seed = line.seed;
    request.preview = line.preview;
    request.fill = line.fill;
    request.map = MapOptionsFrom(line);
    request.output = line.output;
    return request;
}

int Render(const options::CommandLine& line, const hosts::RenderRequest& request) {
    std::string error;
    if (request.map.clouds && request.map.style == MapStyle::Realistic) {
        // A file given must be a cloud map; without one the cached map
        // serves, and without that the clouds are left out.
        if (!line.cloudsFile.empty()) {
            if (!hosts::LoadCloudFile(line.cloudsFile, &error)) {
                std::fprintf(stderr, "terralume: %s\n", options::Printable(error.c_str()).c_str());
                return 1;
            }
        } else if (!hosts::LoadCachedCloudMap(&error)) {
            std::fprintf(stderr, "terralume: clouds: %s; drawn without clouds\n",
                         options::Printable(error.c_str()).c_str());
        }
    }
    const int status = hosts::RenderImage(request, &error);
    if (status != 0) {
        std::fprintf(stderr, "terralume: %s\n", options::Printable(error.c_str()).c_str());
    }
    return status;
}

// One line on standard error for each option that cannot change the
// picture drawn at depth bits per pixel; the run goes on.
void SayNotApplied(const options::CommandLine& line, int depth) {
    for (const std::string& note : options::NotApplied(line, depth)) {
        std::fprintf(stderr, "terralume: %s\n", note.c_str());
    }
}

// Whether a display is named: --display, or a DISPLAY that is not empty.
bool DisplayNamed(const options::CommandLine& line) {
    const char* variable = std::getenv("DISPLAY");
    return !line.display.empty() || (variable != nullptr && *variable != '\0');
}

// The exit status once standard output is flushed and closed: a write to it
// that failed (a full disk, a device that takes nothing) is an error with a
// message and status 1, never a silent success.
int FinishStandardOutput(int status) {
    errno = 0;
    bool failed = std::fflush(stdout) != 0;
    int error = errno;
    failed = failed || std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (!failed) return status;
    std::fprintf(stderr, "terralume: cannot write to standard output%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

// The run without a display: the whole map of the Earth now, as a wallpaper.
int RenderNow(const options::CommandLine& line) {
    options::CommandLine now = line;
    now.haveTime = false;
    now.width = 2048;
    now.height = 1024;
    now.fill = true;
    now.output = hosts::DefaultPicturePath();
    std::string error;
    int status = hosts::RenderImage(RequestFrom(now), &error);
    if (status != 0 && now.output != "terralume-now.png") {
        now.output = "terralume-now.png";
        status = hosts::RenderImage(RequestFrom(now), &error);
    }
    if (status != 0) {
        std::fprintf(stderr, "terralume: no display, and %s\n",
                     options::Printable(error.c_str()).c_str());
        return 1;
    }
    std::printf("terralume: no display; the Earth now is in %s\n", now.output.c_str());
    return 0;
}

// The command line carried out; the exit status.
int Run(const options::CommandLine& line) {
    if (line.help) {
        std::fputs(options::UsageText(line.mode).c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("terralume %s\n", ProgramVersion);
        return 0;
    }
    if (line.addToXScreenSaver) return hosts::AddToXScreenSaver();
    switch (line.mode) {
    case options::ModeInfo:
        return hosts::RunInfo(line);
    case options::ModeRender:
        SayNotApplied(line, line.colours == 1 ? 1 : line.colours == 16 ? 4 : 32);
        return Render(line, RequestFrom(line));
    case options::ModeWallpaper:
        // The wallpaper draws in true colour.
        if (line.wallpaperService == options::ServiceRun) SayNotApplied(line, 32);
        return hosts::RunWallpaper(line);
    case options::ModeClouds:
        return hosts::RunClouds(line);
    case options::ModeDefault:
        if (!DisplayNamed(line)) return RenderNow(line);
        return hosts::RunX11Host(line, MapOptionsFrom(line));
    default:
        return hosts::RunX11Host(line, MapOptionsFrom(line));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Dates and times of the status line follow the user's locale; numbers
    // stay in the C locale.
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_CTYPE, "");

    options::CommandLine line;
    std::string error;
    if (!options::ParseCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), &line,
                                   &error)) {
        std::fprintf(stderr, "terralume: %s\n", error.c_str());
        return 2;
    }
    const int status = FinishStandardOutput(Run(line));
    // A cloud map's transfer still under way on its thread (the saver ended
    // meanwhile) is not waited for, nor are the libraries' exit handlers
    // run beneath it.
    if (hosts::CloudFetchRunning()) {
        std::fflush(stderr);
        _exit(status);
    }
    return status;
}
