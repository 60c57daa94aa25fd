// wallpaper.cpp - `terralume wallpaper`: the Earth now as the desktop's
// background, kept current.
//
// It finds the desktop's setter in the table (setters.cpp), gives the
// wallpaper core (wallpaper/) this program's home: the setter's monitors and
// its setting of the pictures, software windows to draw on, PNG files in
// the cache, the clock; and between updates it sleeps in poll() until the
// next update is due (a timerfd on the wall clock, which a clock change or
// the wake from suspend also ends), a monitor changes (each source's
// events), the desktop goes away and comes back, or a stop signal arrives.
// It never polls.
#include "platform/linux/wallpaper.h"
#include "platform/linux/clouds.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "display/display.h"
#include "ephemeris/time_scales.h"
#include "platform/linux/hosts.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "platform/portable/settings_file.h"

namespace desktop {

namespace {

// ---------------------------------------------------------------------------
// The session: its setter, and what is open of it.

const SetterRow* Row = nullptr;
std::string RowReason;     // why Row was chosen, for --status
const MonitorSource* Source = nullptr;
bool SourceUp = false;     // the source (and the setter's own needs) opened
std::string Folder;        // the pictures' folder

int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Opens what the setter needs and its monitor source (with X11's events
// beside it where the row wants them); false with why when the desktop
// cannot be had now.
bool OpenSession(std::string* error) {
    if (SourceUp) return true;
    if (Row->open != nullptr && !Row->open(error)) return false;
    if (!Source->open(error)) return false;
    if (Row->watchX11 && HaveDisplay()) {
        std::string ignored;  // events only: no error of its own
        X11Open(&ignored);
    }
    SourceUp = true;
    return true;
}

void CloseSession() {
    Source->close();
    X11Close();
    SourceUp = false;
}

// ---------------------------------------------------------------------------
// The home of the core.

std::vector<Monitor> LastMonitors;  // as the update under way found them
std::string LastSaid;               // what the update under way said

bool HomeMonitors(MonitorReading* reading, std::string* error) {
    LastMonitors.clear();
    if (!OpenSession(error)) return false;
    if (!Source->monitors(reading, error)) {
        // The desktop did not answer (not up yet at login, or going away):
        // reached again after a while, as a lost connection is.
        CloseSession();
        return false;
    }
    LastMonitors = reading->monitors;
    return true;
}

bool HomeSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error) {
    return Row->set(pictures, settings, error);
}

bool NewSurface(int width, int height, wallpaper::Surface* surface) {
    plat::Window window = portable::CreateSoftwareWindow(
        width, height, [](plat::Window, unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; });
    if (window == nullptr) return false;
    const portable::Framebuffer frame = portable::WindowPixels(window);
    if (frame.pixels == nullptr || frame.width != width || frame.height != height) {
        portable::DestroySoftwareWindow(window);
        return false;
    }
    surface->dc = plat::GetDC(window);
    surface->pixels = frame.pixels;
    surface->stride = frame.stride;
    surface->handle = window;
    return true;
}

void FreeSurface(wallpaper::Surface* surface) {
    auto window = static_cast<plat::Window>(surface->handle);
    if (window != nullptr) {
        plat::ReleaseDC(window, surface->dc);
        portable::DestroySoftwareWindow(window);
    }
    *surface = wallpaper::Surface{};
}

// Why the pictures' folder cannot be the wallpaper's own, empty when it
// can: it must be a folder of this user's that nobody else may write in
// (another could plant links or files there under the pictures' names).
std::string FolderRefusal(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
    if (info.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return "others may write in it";
    return std::string();
}

bool HomeFolder(std::string* folder, std::string* error) {
    const std::string refusal = portable::MakeFolders(Folder) ? FolderRefusal(Folder) : std::strerror(errno);
    if (!refusal.empty()) {
        *error = "cannot write the wallpaper in " + options::Printable(Folder.c_str()) + ": " + refusal;
        return false;
    }
    *folder = Folder;
    return true;
}

bool HomeWrite(const std::string& path, const Picture& picture, std::string* why) {
    return hosts::WritePng(path, picture.surface.pixels, picture.target.width, picture.target.height,
                           picture.surface.stride, why);
}

bool HomeList(const std::string& folder, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(dir);
    return true;
}

void HomeRemove(const std::string& path) { unlink(path.c_str()); }

int64_t UnixMillisecondsNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "terralume: %s\n", options::Printable(line.c_str()).c_str());
    LastSaid += (LastSaid.empty() ? "" : "; ") + line;
}

// The frames' and pictures' memory goes back between updates.
void AfterUpdate() { malloc_trim(0); }

const wallpaper::Home Home = {HomeMonitors, HomeSet,  NewSurface,    FreeSurface,         HomeFolder,
                              HomeWrite,    HomeList, HomeRemove,    "png",               '/',
                              JulianDateNow, UnixMillisecondsNow, Say, AfterUpdate, &hosts::LinuxCloudsHome()};

// One update, and its record for --status: the failure kept until another
// comes; for the service, the next update's time on the wall clock.
wallpaper::UpdateResult UpdateNoted(const wallpaper::Setter& setter, const Settings& settings, bool service) {
    static StatusRecord record;
    static bool read = false;
    if (!read) {
        ReadStatus(&record);
        read = true;
    }
    LastSaid.clear();
    const wallpaper::UpdateResult result = wallpaper::Update(Home, setter, settings);
    const int64_t now = UnixMillisecondsNow() / 1000;
    record.setter = Row->name;
    record.reason = RowReason;
    record.monitors = LastMonitors.empty() ? std::string("none known") : MonitorsText(LastMonitors);
    record.lastUpdate = now;
    record.result = result == wallpaper::UpdateResult::Set      ? "set"
                    : result == wallpaper::UpdateResult::Failed ? "failed"
                                                                : "the desktop was not reached";
    if (result != wallpaper::UpdateResult::Set) {
        record.failure = LastSaid.empty() ? std::string(Row->name) + ": " + record.result : LastSaid;
        record.failureAt = now;
    }
    record.nextUpdate = service ? wallpaper::NextUpdateSeconds(now, settings.everyMinutes) : 0;
    record.pid = long(getpid());
    WriteStatus(record);
    return result;
}

// --status: the session's setter and monitors now, the service, the last
// update's record.
int ShowStatus() {
    StatusRecord now;
    now.setter = Row->name;
    now.reason = RowReason;
    std::string monitors, error;
    MonitorReading reading;
    if (!OpenSession(&error) || !Source->monitors(&reading, &error)) {
        monitors = "the desktop does not answer (" + error + ")";
    } else if (reading.monitors.empty()) {
        monitors = "none known (" + reading.why + ")";
    } else {
        monitors = MonitorsText(reading.monitors);
    }
    CloseSession();
    StatusRecord last;
    const bool have = ReadStatus(&last);
    const long running = RunningWallpaperPid();
    std::fputs(StatusReport(now, have ? &last : nullptr, running, monitors, ServiceEnabledText(),
                            UnixMillisecondsNow() / 1000)
                   .c_str(),
               stdout);
    return 0;
}

wallpaper::Setter CoreSetter() {
    wallpaper::Setter setter;
    setter.name = Row->name;
    setter.layout = Row->layout;
    setter.wantsFiles = Row->wantsFiles;
    return setter;
}

// ---------------------------------------------------------------------------
// The loop.

// Arms timer for the next multiple of every minutes on the wall clock; a
// change of the wall clock (or the wake from suspend) ends the wait too.
void ArmTimer(int timer, int everyMinutes) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec due{};
    due.it_value.tv_sec = time_t(wallpaper::NextUpdateSeconds(now.tv_sec, everyMinutes));
    timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr);
}

// The event sources open now: the setter's monitor source, X11's events
// beside it, the setter's own, the session bus's main context.
std::vector<Events> OpenEvents() {
    std::vector<Events> events;
    if (SourceUp) {
        events.push_back(Source->events);
        if (Row->watchX11 && Source != X11Source()) events.push_back(X11Events());
    }
    events.push_back(Row->events);
    return events;
}

int Serve(const Settings& settings) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
    if (signals < 0 || timer < 0) {
        std::fprintf(stderr, "terralume: cannot wait for the clock: %s\n", std::strerror(errno));
        return 1;
    }
    // A setter's command waited for ends at once when a stop comes.
    WatchStops(signals);
    const wallpaper::Setter setter = CoreSetter();
    wallpaper::Schedule schedule;
    for (;;) {
        if (schedule.due) {
            const bool reached = UpdateNoted(setter, settings, true) != wallpaper::UpdateResult::DesktopNotReached;
            wallpaper::ScheduleUpdated(&schedule, MonotonicMs(), reached);
            ArmTimer(timer, settings.everyMinutes);
        }

        std::vector<pollfd> fds = {{signals, POLLIN, 0}, {timer, POLLIN, 0}};
        int timeout = wallpaper::ScheduleTimeout(schedule, MonotonicMs());
        const std::vector<Events> events = OpenEvents();
        std::vector<size_t> starts;  // each source's first descriptor in fds
        for (const Events& e : events) {
            starts.push_back(fds.size());
            if (e.pollFds) e.pollFds(&fds, &timeout);
        }
        starts.push_back(fds.size());
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "terralume: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
                SwaybgStop();
                CloseSession();
                return 0;
            }
        }
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            // ECANCELED: the wall clock was set or jumped (after a suspend).
            if (read(timer, &expirations, sizeof expirations) < 0 && errno != ECANCELED && errno != EAGAIN) {
                std::fprintf(stderr, "terralume: timer: %s\n", std::strerror(errno));
            }
            schedule.due = true;
        }
        bool changed = false, lost = false;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].dispatch == nullptr) continue;
            bool gone = false;
            changed = events[i].dispatch(fds.data() + starts[i], starts[i + 1] - starts[i], &gone) || changed;
            lost = lost || gone;
        }
        const int64_t now = MonotonicMs();
        if (lost) {
            // The desktop went away: reached again (a new sway socket, say)
            // after a second, then after longer and longer waits.
            CloseSession();
            wallpaper::ScheduleDesktopLost(&schedule, now);
        } else if (changed) {
            wallpaper::ScheduleMonitorsChanged(&schedule, now);
        }
        wallpaper::ScheduleTick(&schedule, now);
        if (wallpaper::ScheduleRetryDue(schedule, now)) {
            std::string error;
            if (OpenSession(&error)) {
                schedule.due = true;
            } else {
                wallpaper::ScheduleRetryFailed(&schedule, now);
            }
        }
    }
}

// The --centre home longitude: the local zone's principal place; 0, said
// once, for a zone that has none.
double HomeLongitude() {
    const char* tzdir = std::getenv("TZDIR");
    const std::string zone = LocalZoneName();
    const double home = ZoneLongitude(zone, tzdir && *tzdir ? tzdir : "/usr/share/zoneinfo");
    if (!std::isnan(home)) return home;
    Say("--centre home: " +
        (zone.empty() ? std::string("the local time zone has no name (TZ, /etc/timezone, /etc/localtime)")
                      : "the time zone " + zone + " names no place (it is not in zone1970.tab)") +
        "; the central meridian is 0");
    return 0;
}

// LockScreen=1 in the settings file: the lock screen shows the picture too.
bool LockScreenSetting() {
    const std::string path = portable::SettingsPath();
    if (path.empty()) return false;
    std::vector<std::string> lines;
    int error = 0;
    std::string value;
    long long number = 0;
    return portable::ReadSettingsLines(path, &lines, &error) &&
           portable::FindValue(lines, "", "LockScreen", &value) &&
           portable::ParseInteger(value, &number) && number != 0;
}

// The session's setter for the command line: --setter's, else detected;
// null with a line said (and status) when there is none.
const SetterRow* ChooseSetter(const options::CommandLine& line, int* status) {
    if (!line.wallpaperSetter.empty()) {
        if (const SetterRow* named = SetterNamed(line.wallpaperSetter)) return named;
        std::vector<std::string> words;
        if (line.wallpaperSetter.find("{}") == std::string::npos || !SplitCommand(line.wallpaperSetter, &words)) {
            std::fprintf(stderr, "terralume: --setter: '%s' is neither a setter (%s) nor a command with {}\n",
                         options::Printable(line.wallpaperSetter.c_str()).c_str(), SetterNames().c_str());
            *status = 2;
            return nullptr;
        }
        return CommandSetter(words);
    }
    const Session session = SessionNow();
    if (const SetterRow* detected = DetectSetter(session)) return detected;
    auto shown = [](const char* name, const char* value) {
        return std::string(name) + (value ? "=" + options::Printable(value) : " unset");
    };
    std::fprintf(stderr, "terralume: no desktop found: looked for a desktop in XDG_CURRENT_DESKTOP and "
                 "XDG_SESSION_TYPE, sway's socket, a Wayland or an X display (%s, %s, %s, %s, %s)\n",
                 shown("XDG_CURRENT_DESKTOP", session.currentDesktop).c_str(),
                 shown("XDG_SESSION_TYPE", session.sessionType).c_str(),
                 shown("SWAYSOCK", session.swaySocket).c_str(),
                 shown("WAYLAND_DISPLAY", session.waylandDisplay).c_str(),
                 shown("DISPLAY", session.x11Display).c_str());
    *status = 1;
    return nullptr;
}

}  // namespace

}  // namespace desktop

namespace hosts {

// RunWallpaper - `terralume wallpaper`.
//
// Given:
//    line  the command line: --every, --once, --style, --fit, --centre,
//          --moon/--no-moon, --twilight-lines, --setter, or --enable,
//          --disable, --autostart
//
// Returned (function value):
//          0 at the end of a service that was stopped, after --once's
//          update, after --enable and --disable; 1 when no desktop is
//          found, the pictures' folder cannot be written, --once failed, or
//          the service could not be turned on or off; 2 for a --setter that
//          names no setter
//
// Notes:
//    1. The drawing: the style realistic unless --style says, the fit by
//       each monitor's shape unless --fit says, the Moon as the setting
//       says unless --moon or --no-moon does (the wallpaper core's
//       defaults).
int RunWallpaper(const options::CommandLine& line) {
    using namespace desktop;
    // One malloc arena for every thread: the realistic shading's threads
    // would each keep an arena of their own, which gives back little of
    // what they freed, and the process between updates would grow by the
    // frames of each.
    mallopt(M_ARENA_MAX, 1);
    // A desktop that goes away mid-write is an error to report, not the end.
    signal(SIGPIPE, SIG_IGN);
    switch (line.wallpaperService) {
    case options::ServiceEnable: return EnableService();
    case options::ServiceDisable: return DisableService();
    case options::ServiceAutostart:
        // The entry runs at every login: only a wallpaper turned on without
        // systemd starts here; an enabled unit runs it already.
        if (!AutostartWanted()) return 0;
        break;
    case options::ServiceRun: break;
    case options::ServiceStatus: break;
    }

    int status = 0;
    Row = ChooseSetter(line, &status);
    if (Row == nullptr) return status;
    Source = Row->source(SessionNow());
    UseLockScreen(line.wallpaperLockScreen || LockScreenSetting());
    RowReason = SetterReason(*Row, SessionNow(), !line.wallpaperSetter.empty());
    if (line.wallpaperService == options::ServiceStatus) return ShowStatus();

    if (Row->wantsFiles) {
        const std::string cache = portable::UserFolder("XDG_CACHE_HOME", ".cache");
        if (cache.empty()) {
            std::fprintf(stderr, "terralume: no folder for the wallpaper: %s\n", NoUserFolderWhy("XDG_CACHE_HOME").c_str());
            return 1;
        }
        Folder = cache + "/terralume/wallpaper";
        std::string probe = Folder + "/.probe.XXXXXX";
        int fd = -1;
        std::string refusal = portable::MakeFolders(Folder) ? FolderRefusal(Folder) : std::strerror(errno);
        if (refusal.empty() && (fd = mkostemp(probe.data(), O_CLOEXEC)) < 0) refusal = std::strerror(errno);
        if (!refusal.empty()) {
            std::fprintf(stderr, "terralume: cannot write the wallpaper in %s: %s\n",
                         options::Printable(Folder.c_str()).c_str(), refusal.c_str());
            return 1;
        }
        close(fd);
        unlink(probe.c_str());
    }

    wallpaper::Settings settings;
    if (const std::optional<MapStyle> style = options::StyleAsked(line)) settings.style = *style;
    settings.fit = line.wallpaperFit;
    settings.showMoon = line.showMoon;
    settings.centreLongitude = line.wallpaperHome ? HomeLongitude() : line.centre;
    settings.twilightLines = line.twilightLines;
    settings.showCities = line.showCities;
    settings.cities = line.cities;
    settings.everyMinutes = line.wallpaperEvery;
    settings.clouds = line.clouds;
    settings.cloudsSource = line.cloudsSource;
    if (settings.cloudsSource.empty()) {
        char configured[2048];
        CloudsSourceFromSetting(configured, sizeof configured);
        settings.cloudsSource = configured;
    }

    std::string error;
    if (line.wallpaperOnce) {
        if (!OpenSession(&error)) {
            Say(std::string(Row->name) + ": " + error);
            return 1;
        }
        const bool ok = UpdateNoted(CoreSetter(), settings, false) == wallpaper::UpdateResult::Set;
        CloseSession();
        // A swaybg of our own stays: it shows the picture after we have gone.
        return ok ? 0 : 1;
    }

    int holder = 0;
    std::string lockWhy;
    const int lock = TakeLock(&holder, &lockWhy);
    if (lock == -1) {
        std::printf("terralume: the wallpaper already runs for this user%s\n",
                    holder > 0 ? (" (process " + std::to_string(holder) + ")").c_str() : "");
        return 0;
    }
    if (lock == -2) {
        // Without the lock a second wallpaper could not tell this one runs.
        std::fprintf(stderr, "terralume: cannot take the wallpaper's lock, so it does not start: %s\n",
                     options::Printable(lockWhy.c_str()).c_str());
        return 1;
    }
    if (!lockWhy.empty()) {
        std::fprintf(stderr, "terralume: the wallpaper's lock is in the cache folder: %s\n",
                     options::Printable(lockWhy.c_str()).c_str());
    }
    SayStarted();
    const int served = Serve(settings);
    close(lock);
    return served;
}

}  // namespace hosts
