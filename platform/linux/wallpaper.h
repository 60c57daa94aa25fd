// wallpaper.h - the Linux home of the live wallpaper: the desktops' setters
// as one table, the monitor sources they read, and what their files share.
//
// `terralume wallpaper` (wallpaper.cpp) finds the session's setter in the
// table (setters.cpp), hands the wallpaper core (wallpaper/) a home of this
// program's files, surfaces and clock, and waits in poll() for the next
// update. Each desktop's setter has a file of its own (setter_*.cpp); the
// monitors come from a source each row names (X11's RandR, sway's IPC, the
// Wayland outputs, Mutter's display configuration, KDE Plasma's scripting);
// the service's files and lock are in wallpaper_service.cpp.
//
// Adding a desktop is one row in setters.cpp and one setter file.
#ifndef TERRALUME_PLATFORM_LINUX_WALLPAPER_H
#define TERRALUME_PLATFORM_LINUX_WALLPAPER_H

#include <cstdint>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>

#include "wallpaper/wallpaper.h"

namespace desktop {

using wallpaper::Monitor;
using wallpaper::MonitorReading;
using wallpaper::Picture;
using wallpaper::Settings;

// What the environment says of the session (each null when unset or empty).
struct Session {
    const char* currentDesktop;  // XDG_CURRENT_DESKTOP: names separated by ':'
    const char* sessionType;     // XDG_SESSION_TYPE: x11, wayland, tty...
    const char* swaySocket;      // SWAYSOCK
    const char* waylandDisplay;  // WAYLAND_DISPLAY
    const char* x11Display;      // DISPLAY
};
Session SessionNow();

// Descriptors the loop waits on, and what came on them: true when the
// monitors changed; lost when the desktop behind them has gone. Either
// function may be null.
struct Events {
    void (*pollFds)(std::vector<pollfd>* fds, int* timeoutMs);
    bool (*dispatch)(const pollfd* fds, size_t count, bool* lost);
};

// Where a setter's monitors come from.
struct MonitorSource {
    const char* name;
    bool (*open)(std::string* error);   // false with why when it cannot be had now
    void (*close)();
    bool (*monitors)(MonitorReading* reading, std::string* error);  // false: did not answer
    Events events;
};

// One desktop's setter: a row of the table.
struct SetterRow {
    const char* name;                   // --setter NAME
    const char* desktops;               // the XDG_CURRENT_DESKTOP names that choose it,
                                        // lower case, ' ' between; null: none
    bool (*runsHere)(const Session& session);  // chosen by what runs when no name does; null: never
    wallpaper::Layout layout;           // how it takes its pictures
    bool wantsFiles;                    // files (PNG in the cache), else pixels
    const MonitorSource* (*source)(const Session& session);  // its monitors
    bool watchX11;                      // X11's RandR events too, where a display is
    bool (*open)(std::string* error);   // what it needs before the first update; null: nothing
    bool (*set)(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
    Events events;                      // events of its own (a child that ends)
};

// The table, in the order the session's detection tries it (setters.cpp).
const std::vector<SetterRow>& Setters();

// The row of a --setter NAME, null for none (the command's row is chosen by
// a command, never by its name).
const SetterRow* SetterNamed(const std::string& name);

// The row for the session: the first desktop of XDG_CURRENT_DESKTOP that a
// row names, else the first row that runs here; null when none.
const SetterRow* DetectSetter(const Session& session);

// The setters' names for --help and the messages: "gnome, cinnamon, ...,
// x11", the command's row left out.
std::string SetterNames();

// The row of --setter 'COMMAND {}', its command given.
const SetterRow* CommandSetter(const std::vector<std::string>& words);

// ---------------------------------------------------------------------------
// The monitor sources.

const MonitorSource* X11Source();       // RandR monitors (x11_randr.cpp)
const MonitorSource* SwaySource();      // sway's outputs (sway_ipc.cpp)
const MonitorSource* WaylandSource();   // the Wayland outputs (wayland_outputs.cpp)
const MonitorSource* MutterSource();    // Mutter's logical monitors (mutter_monitors.cpp)
const MonitorSource* KdeSource();       // Plasma's screens (setter_kde.cpp)
const MonitorSource* NoSource();        // none: the sizes are unknown
// The session's own: sway where its socket is named, X11 where a display
// is, the Wayland outputs in a Wayland session, else none.
const MonitorSource* SessionSource(const Session& session);

// X11 (x11_randr.cpp): the watching connection, shared by its source, the
// events beside another source and the root window's setter.
bool X11Open(std::string* error);
void X11Close();
const char* X11DisplayName();            // of the open connection, null when none
bool X11Monitors(std::vector<Monitor>* monitors, std::string* error);
Events X11Events();

// sway's IPC (sway_ipc.cpp): a command and its JSON reply.
bool SwayCommand(const std::string& command, std::string* reply, std::string* error);

// What a desktop's reply may say of a monitor: a place within
// MaxMonitorPlace of the origin, at most MaxMonitorSide pixels a side, a
// scale up to MaxMonitorScale. A reply beyond them is refused.
constexpr double MaxMonitorPlace = 1 << 20;
constexpr double MaxMonitorSide = 65536;
constexpr double MaxMonitorScale = 64;

// sway's replies (sway_replies.cpp): get_outputs' as monitors, and
// run_command's results; false with what is wrong.
bool ParseSwayOutputs(const std::string& reply, std::vector<Monitor>* monitors, std::string* error);
bool ParseSwayResults(const std::string& reply, std::string* error);

// The session bus (session_bus.cpp, and session_bus.h for GDBus's calls):
// whether it is there, and GLib's default main context, where its signals
// arrive.
bool SessionBusReachable(std::string* error);
Events BusEvents();

// ---------------------------------------------------------------------------
// The setters (setter_*.cpp), for the table.

bool GnomeOpen(std::string* error);
bool GnomeSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool CinnamonSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool MateSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool KdeSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool XfceSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool SwaySet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool SwaybgSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
Events SwaybgEvents();
void SwaybgStop();
bool X11SetRoot(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
bool CommandSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error);
void UseCommand(const std::vector<std::string>& words);

// KDE Plasma's lock screen (kde_lock_screen.cpp): whether the wallpaper
// sets it too (--lock-screen, LockScreen=1), kscreenlockerrc's text with its
// picture, and the file written.
void UseLockScreen(bool wanted);
bool LockScreenUsed();
std::string KscreenlockerrcWithImage(const std::string& text, const std::string& uri);
bool KdeSetLockScreen(const std::string& uri, std::string* error);

// The stable path per output naming its newest picture (for swaylock), and
// its keeping after an update of sway or swaybg (current_pictures.cpp).
std::string CurrentPicturePath(const std::string& folder, const std::string& output);
void KeepCurrentPictures(const std::vector<Picture>& pictures, bool byPlace = false);

// GSettings (gsettings.cpp), for GNOME, Cinnamon and MATE: string keys of
// a schema written and committed, each read back.
struct GsettingsKey {
    const char* key;
    std::string value;
};
bool GsettingsWrite(const char* schema, const std::vector<GsettingsKey>& keys, bool required,
                    std::string* error);
// Whether the bus is there to write through: false with a line saying so.
bool GsettingsReachable(std::string* error);
// The picture-options value that shows a picture of the desktop's own
// shape as it is drawn: "spanned" over several monitors, else the fit's.
std::string PictureOptions(const std::vector<Picture>& pictures, const Settings& settings);
std::string FileUri(const std::string& path);

// ---------------------------------------------------------------------------
// What is checked without a desktop.

// The KDE Plasma scripts: the one that puts each picture on the desktops
// of its screen (a monitor named "screenN" is screen N), the one that
// prints the screens' number and geometry, and its reading.
std::string KdeSetScript(const std::vector<Picture>& pictures, MapFit fit);
std::string KdeQueryScript();
bool ParseKdeScreens(const std::string& printed, std::vector<Monitor>* monitors);

// A --setter 'COMMAND {}' as an argument vector; false when it is empty or
// its quotes do not close. The vector with each {} replaced by path (the
// path appended when there is none). Running it and waiting for it at most
// timeoutMs: its status, or -1 (error says why). (child_process.cpp)
bool SplitCommand(const std::string& text, std::vector<std::string>* words);
std::vector<std::string> CommandFor(const std::vector<std::string>& words, const std::string& path);
int RunChild(const std::vector<std::string>& words, int timeoutMs, bool quiet, std::string* error);
// A child started with the default signal mask and dispositions, in a
// process group of its own (its pid); -1 with why.
pid_t SpawnChild(const std::vector<std::string>& words, const posix_spawn_file_actions_t* actions,
                 std::string* error);
// The descriptor readable once the program is to stop: a child waited for
// then is ended with its group at once (-1: none).
void WatchStops(int fd);

// The longitude of the local zone's principal place from zone1970.tab
// (zoneName as TZ names it, tzdir the zoneinfo folder), NaN when unknown;
// the local zone's name (home_zone.cpp).
double ZoneLongitude(const std::string& zoneName, const std::string& tzdir);
std::string LocalZoneName();

// ---------------------------------------------------------------------------
// The service (wallpaper_service.cpp).

// --enable, --disable and the autostart entry's --autostart; the exit status.
int EnableService();
int DisableService();
bool AutostartWanted();
// The lock one wallpaper per user holds while it runs: its descriptor, -1
// when another holds it (holder: its pid when known), -2 when it cannot be
// made (why says where and why).
int TakeLock(int* holder, std::string* why);
// Tells the --enable that started this wallpaper that it runs.
void SayStarted();
// Where the lock and the status file are; whether the service starts at
// login, and how ("enabled (the systemd user unit)", "not enabled").
std::string WallpaperRuntimeFolder();
std::string ServiceEnabledText();
// The running wallpaper's pid (it holds the lock), 0 when none runs.
long RunningWallpaperPid();

// ---------------------------------------------------------------------------
// --status (wallpaper_status.cpp): what each update leaves in the runtime
// folder's terralume-wallpaper.status, and its reading.

struct StatusRecord {
    std::string setter, reason;        // the setter and why it was chosen
    std::string monitors;              // "NAME WxH at X,Y; ..." as the last update found them
    int64_t lastUpdate = 0;            // unix seconds; 0: none
    std::string result;                // "set", "failed", "desktop not reached"
    std::string failure;               // the last failure's words, empty: none
    int64_t failureAt = 0;             // unix seconds
    int64_t nextUpdate = 0;            // unix seconds; 0: none (--once)
    long pid = 0;                      // the process that wrote it
};
// The setter's reason: what in the session (or the command line) chose it.
std::string SetterReason(const SetterRow& row, const Session& session, bool named);
// The monitors as one line of text.
std::string MonitorsText(const std::vector<Monitor>& monitors);
// Written whole, read back; false when there is none.
void WriteStatus(const StatusRecord& record);
bool ReadStatus(StatusRecord* record);
// The report --status prints, from the live session and the record.
std::string StatusReport(const StatusRecord& now, const StatusRecord* last, long runningPid,
                         const std::string& monitorsNow, const std::string& enabled, int64_t nowSeconds);

// A file of the wallpaper's beside its lock; empty when there is no folder.
std::string RuntimePath(const std::string& name);
// Why UserFolder(variable, ...) gave no folder, for the line that says so.
std::string NoUserFolderWhy(const char* variable);

}  // namespace desktop

#endif
