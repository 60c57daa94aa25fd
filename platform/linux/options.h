// options.h - the command line of the Linux program: one table of options
// for every mode, read the XScreenSaver way (one or two dashes alike).
#ifndef TERRALUME_PLATFORM_LINUX_OPTIONS_H
#define TERRALUME_PLATFORM_LINUX_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"

namespace options {

enum Mode {
    ModeDefault,   // no mode asked for: own window with a display, else a PNG
    ModeInfo,      // `info`: the Sun's and the Moon's places as text or JSON
    ModeRender,    // `render`: one frame to a PNG
    ModeWindow,    // --window: own window
    ModeRoot,      // --root or XSCREENSAVER_WINDOW: full screen in that window
    ModeWindowId,  // --window-id: preview in a window of someone else's
    ModeWallpaper, // `wallpaper`: the desktop's background, kept current
    ModeClouds,    // `clouds`: the cloud map fetched now, or its state
};

// What `wallpaper` does with the service instead of running.
enum WallpaperService {
    ServiceRun,        // run (the service itself, or --once)
    ServiceEnable,     // --enable: turn the service on for the user
    ServiceDisable,    // --disable: turn it off
    ServiceAutostart,  // --autostart: the XDG autostart entry's run
    ServiceStatus,     // --status: what runs, and why
};

constexpr int MaxImageSide = MaxMapPictureSide;

struct CommandLine {
    Mode mode = ModeDefault;
    bool help = false;
    bool version = false;
    bool addToXScreenSaver = false;  // --add-to-xscreensaver: list the hack, then exit

    // The X11 modes.
    bool fullscreen = false;      // --fullscreen: own window over the screen
    unsigned long windowId = 0;   // --window-id, or XSCREENSAVER_WINDOW with --root
    bool haveWindowId = false;    // windowId is set (a root mode without it: the root window)
    std::string display;          // --display; empty: $DISPLAY

    std::optional<bool> showMoon;     // --moon, --no-moon; unset: as the settings file says
    std::optional<MapStyle> style;    // --style; unset: as the settings file says
    bool twilightLines = false;       // --twilight-lines
    std::optional<bool> showCities;   // --show-cities, --cities, --no-cities; unset: the settings file's
    std::optional<std::string> cities;  // --cities LIST; unset: the settings file's Cities
    std::vector<std::string> infoCities;  // info --city NAME, each given
    std::optional<bool> clouds;       // --clouds, --no-clouds; unset: as the settings file says
    std::string cloudsFile;           // render --clouds FILE; empty: the cache
    std::string cloudsSource;         // --clouds-source URL; empty: as the settings file says
    bool cloudsUpdate = false;        // clouds --update
    bool cloudsStatus = false;        // clouds --status

    // info and render.
    bool haveTime = false;        // --time given (and not "now"); else the clock now
    int64_t unixSeconds = 0;      // --time, UTC
    int milliseconds = 0;
    bool json = false;            // info --json

    // render (and --colours for the saver).
    int width = 1024;             // --size WxH
    int height = 768;
    int colours = 256;            // --colours 256, 16 or 1, --mono 1 (the saver: at most
                                  // the screen's)
    bool haveSeed = false;        // --seed
    unsigned seed = 0;
    bool preview = false;         // --preview
    bool fill = false;            // --fill
    double centre = 0.0;          // --centre, degrees east, -180..180
    std::string output;           // -o FILE.png or FILE.jpg, "-" for standard output

    // wallpaper (with --style, --twilight-lines, --centre and --moon above).
    int wallpaperEvery = 5;       // --every MIN, 1..60
    bool wallpaperOnce = false;   // --once
    std::optional<MapFit> wallpaperFit;  // --fit; unset: by each monitor's shape
    bool wallpaperHome = false;   // --centre home: the local zone's longitude
    std::string wallpaperSetter;  // --setter NAME or 'COMMAND {}'; empty: detected
    bool wallpaperLockScreen = false;  // --lock-screen: KDE's lock screen too
    WallpaperService wallpaperService = ServiceRun;
};

// Reads the command line and XSCREENSAVER_WINDOW into line.
bool ParseCommandLine(int argc, char** argv, const char* screensaverWindow,
                      CommandLine* line, std::string* error);

// One entry of the options table, for the checks that the man page and the
// settings description of xscreensaver-settings agree with the program.
struct OptionEntry {
    const char* name;   // without dashes
    const char* value;  // the value's name in the help; null: the option takes none
    bool saver;         // taken by the saver modes (own window, root, preview)
    bool info;          // by `info`
    bool render;        // by `render`
    bool wallpaper;     // by `wallpaper`
    bool listed;        // shown in --help; false: an alias or one of XScreenSaver's no-ops
};

// The whole options table, in its order.
std::vector<OptionEntry> OptionTable();

// The --help text of a mode: info's, render's, the wallpaper's, or for any
// other mode the saver's.
std::string UsageText(Mode mode);

// The style the command line asks for: --style's, else the realistic style
// for --twilight-lines (the lines are drawn in it), else none: the setting's.
std::optional<MapStyle> StyleAsked(const CommandLine& line);

// The options given that cannot change the picture drawn at depth (the
// bits per pixel the drawing is told: 32 for more than 256 colours, 8, 4
// or 1), one line each saying why (no program name, no newline); empty when
// every option applies.
std::vector<std::string> NotApplied(const CommandLine& line, int depth);

// A text as an error message shows it, on one line.
std::string Printable(const char* text);

// A value from outside as an error line echoes it: printable, cut to a
// readable length.
std::string Echoed(const char* text);

// An ISO 8601 time (Z or an offset) as Unix seconds and milliseconds.
bool ParseTime(const char* text, int64_t* unixSeconds, int* milliseconds, std::string* why);

// A window id in hexadecimal or decimal.
bool ParseWindowId(const char* text, unsigned long* id);

// A longitude in degrees, -180 to 180, written as a decimal number.
bool ParseLongitude(const char* text, double* degrees);

}  // namespace options

#endif
