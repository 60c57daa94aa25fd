// wallpaper.h - the live wallpaper's core, the same on both homes: what is
// drawn for which monitors (targets.cpp), one update (update.cpp), the
// pictures' files and the two kept of each (picture_files.cpp), when the next
// update falls due (schedule.cpp) and the record of faults said
// (faults.cpp).
//
// The core knows no desktop, no file system and no clock of its own: it
// reaches them through a Home, a record of functions each home supplies (the
// Linux program's loop and setters, terralume.scr's service and setter),
// and the tests supply fakes. It draws with DrawWholeMap on surfaces the
// home makes, and speaks to the display only through display/display.h.
#ifndef TERRALUME_WALLPAPER_WALLPAPER_H
#define TERRALUME_WALLPAPER_WALLPAPER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"

namespace clouds {
struct CloudsHome;
}

namespace wallpaper {

// ---------------------------------------------------------------------------
// The defaults, once for both homes.

constexpr MapStyle DefaultStyle = MapStyle::Realistic;  // a desktop's background is true colour
constexpr int DefaultEveryMinutes = 5;      // minutes between updates, on the wall clock
constexpr int SettleMilliseconds = 1000;    // a burst of monitor changes settles this long
constexpr int MaxRetrySeconds = 60;         // the longest wait for a desktop that went away
constexpr int UnknownMonitorWidth = 1920;   // the picture where no monitor can be asked for
constexpr int UnknownMonitorHeight = 1080;

// What a wallpaper is drawn with: the command line's (Linux) or nothing
// given (the defaults).
struct Settings {
    MapStyle style = DefaultStyle;
    std::optional<MapFit> fit;          // unset: by each monitor's shape (FitForShape)
    double centreLongitude = 0;         // degrees east, -180..180
    std::optional<bool> showMoon;       // unset: as the stored setting ShowMoon says
    bool twilightLines = false;
    std::optional<bool> showCities;     // unset: as the stored setting ShowCities says
    std::optional<std::string> cities;  // unset: as the stored setting Cities says
    int everyMinutes = DefaultEveryMinutes;
    std::optional<bool> clouds;         // unset: as the stored setting Clouds says
    std::string cloudsSource;           // empty: the default source
};

// The fit a map of width by height pixels is drawn with when none is asked
// for: stretched where its shape is within 12.5% of the map's own 2:1,
// contained (black bars, the whole world kept) otherwise.
MapFit FitForShape(int width, int height);

// ---------------------------------------------------------------------------
// Monitors and what is drawn for them (targets.cpp).

// One monitor: its name in the desktop's own terms, its place in the
// desktop and its size in pixels.
struct Monitor {
    std::string name;                  // the desktop's name for it; files are named after it
    std::string id;                    // the desktop's own handle for it, where that is not the name
    std::vector<std::string> aliases;  // other names (a RandR monitor's outputs)
    int x = 0, y = 0;                  // its place, in the desktop's layout units
    int width = 0, height = 0;         // pixels
    double scale = 1;                  // pixels per layout unit, where the desktop has one
};

// How a desktop takes its pictures.
enum class Layout {
    PerMonitor,  // a picture of each monitor's size, one map filling it
    Spanned,     // one picture over all the monitors, each monitor's whole map at its place
    OneMap,      // one picture over all the monitors, one map over all of it
    Largest,     // one picture of the largest monitor's size, shown on every one
};

// One picture to draw: its name, its size, where its whole maps go in it and
// the monitors it covers.
struct Target {
    std::string name;
    int width = 0, height = 0;         // pixels
    std::vector<plat::Rect> maps;      // each map's rectangle in the picture, right and bottom excluded
    std::vector<Monitor> monitors;
};

// The pictures for the monitors in a layout.
std::vector<Target> Targets(const std::vector<Monitor>& monitors, Layout layout);

// A monitor's name as a part of a file's name.
std::string FilePart(const std::string& name);

// ---------------------------------------------------------------------------
// The home's side.

// A surface a picture is drawn on, made by the home: its device context and
// its pixels (0x00RRGGBB in the low 24 bits, rows top first, stride in
// pixels).
struct Surface {
    plat::Surface dc = nullptr;
    const uint32_t* pixels = nullptr;
    int stride = 0;
    void* handle = nullptr;            // the home's own record of it
};

// A picture of an update.
struct Picture {
    Target target;                     // as drawn: within MaxMapPictureSide
    Surface surface;                   // the pixels, while the update holds them
    std::string path;                  // its file, where the setter takes files
    bool taken = false;                // the setter took it (the setter sets this)
};

// What the core knows of a desktop's setter.
struct Setter {
    std::string name;                  // as messages name it
    Layout layout = Layout::PerMonitor;
    bool wantsFiles = true;            // files (pixels are let go once written), else pixels
};

// The monitors as a home found them.
struct MonitorReading {
    std::vector<Monitor> monitors;     // none: the desktop did not say (unknown sizes)
    std::string why;                   // with none, why they are unknown
};

struct Home {
    // The desktop's monitors now: false (error says why) when the desktop
    // is not reached; true with none when it is, but nothing tells the sizes.
    bool (*monitors)(MonitorReading* reading, std::string* error);
    // Hands the pictures over: each taken marked, false with why when not all were.
    bool (*set)(std::vector<Picture>* pictures, const Settings& settings, std::string* error);

    // A width by height surface like the screen, black; false when it cannot be had.
    bool (*newSurface)(int width, int height, Surface* surface);
    void (*freeSurface)(Surface* surface);

    // The pictures' folder, made when missing; false with a line saying why.
    bool (*pictureFolder)(std::string* folder, std::string* error);
    // A picture's pixels written to path in full or not at all; false with why.
    bool (*writePicture)(const std::string& path, const Picture& picture, std::string* why);
    // The names of the files in a folder.
    bool (*listFolder)(const std::string& folder, std::vector<std::string>* names);
    void (*removeFile)(const std::string& path);
    const char* extension;             // of the pictures: "png", "bmp"
    char separator;                    // of paths: '/' or '\\'

    // The clock: the Julian date (UT) the maps show, and the wall clock in
    // milliseconds since 1970, which names the files.
    double (*julianDateNow)();
    int64_t (*unixMillisecondsNow)();

    // A line for the user: the home puts its program's name before it.
    void (*say)(const std::string& line);
    // After an update, when it has let go of everything: give memory back.
    void (*afterUpdate)();

    // The cloud map's files, clock and transfer (wallpaper/clouds.h); null:
    // the home draws no clouds.
    const clouds::CloudsHome* clouds = nullptr;
};

// ---------------------------------------------------------------------------
// One update (update.cpp).

enum class UpdateResult {
    Set,               // every picture drawn, written and taken
    Failed,            // something failed (said once); what the desktop shows stays
    DesktopNotReached, // the monitors could not be asked: the desktop is not there
};

// Draws, writes and sets the wallpaper for the monitors now.
UpdateResult Update(const Home& home, const Setter& setter, const Settings& settings);

// The drawing's options of a map of width by height pixels.
MapOptions MapOptionsFor(const Settings& settings, int width, int height);

// ---------------------------------------------------------------------------
// The pictures' files (picture_files.cpp).

// A picture's new path: folder, its name, the wall clock's milliseconds,
// the extension ("folder/NAME.1700000000123.png").
std::string PicturePath(const Home& home, const std::string& folder, const std::string& name,
                        int64_t milliseconds);

// The folder's pictures after an update: the two newest of each name kept
// (of the names given, the one just set among them), temporary files of
// pictures more than an hour old removed, and with others the pictures of
// every name not given (monitors gone).
void PrunePictures(const Home& home, const std::string& folder, const std::vector<std::string>& keep,
                   bool others, int64_t nowMilliseconds);

// ---------------------------------------------------------------------------
// The schedule (schedule.cpp).

// The next multiple of every minutes on the wall clock after now.
int64_t NextUpdateSeconds(int64_t nowUnixSeconds, int everyMinutes);

// The service's waits, in milliseconds of a monotonic clock.
struct Schedule {
    bool due = true;          // an update now
    int64_t settleAt = -1;    // a burst of monitor changes has settled then; -1: none
    int64_t retryAt = -1;     // the desktop is tried again then; -1: not lost
    int retrySeconds = 1;     // the wait after the next failed try
};

// An update made; the desktop reached or not.
void ScheduleUpdated(Schedule* schedule, int64_t now, bool reached);
// The monitors changed: an update once the burst has settled.
void ScheduleMonitorsChanged(Schedule* schedule, int64_t now);
// The desktop went away: tried again after a second, then longer and longer.
void ScheduleDesktopLost(Schedule* schedule, int64_t now);
// A try to reach it again failed.
void ScheduleRetryFailed(Schedule* schedule, int64_t now);
// Milliseconds until the schedule's next moment, 0 when due, -1 when none.
int ScheduleTimeout(const Schedule& schedule, int64_t now);
// The settle time has come: the update falls due.
void ScheduleTick(Schedule* schedule, int64_t now);
// Whether a try to reach the desktop falls due now.
bool ScheduleRetryDue(const Schedule& schedule, int64_t now);

// ---------------------------------------------------------------------------
// The faults said (faults.cpp): each kind of fault of a step is said once,
// until that step works again.

// Whether a fault of that step and kind is new, and now recorded as said.
bool FaultIsNew(const std::string& step, const std::string& kind);
// The step works again: its faults may be said again.
void FaultsCleared(const std::string& step);
// Tests only: nothing said.
void ForgetFaults();

}  // namespace wallpaper

#endif
