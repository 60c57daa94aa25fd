// wallpaper.cpp - `terralume wallpaper`: the Earth now as the desktop's
// background, kept current.
//
// It finds the desktop's setter, draws the whole map for each monitor (or
// once over the desktop) with DrawWholeMap, writes the pictures where the
// setter wants files, hands them over, and sleeps in poll() until the next
// update is due (a timerfd on the wall clock, which a clock change or the
// wake from suspend also ends), a monitor changes (RandR, sway's output
// events, Wayland's outputs, Mutter's MonitorsChanged), the desktop goes
// away and comes back, or a stop signal arrives. It never polls.
//
// The service: a systemd user unit where the user's systemd runs, else the
// XDG autostart entry; --enable and --disable turn either on and off.
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/display.h"
#include "platform/linux/hosts.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

extern char** environ;

namespace wallpaper {

namespace {

constexpr int DefaultWidth = 1920;   // where no monitor can be asked for
constexpr int DefaultHeight = 1080;
constexpr int SettleMs = 300;        // a burst of monitor events settles this long
constexpr int MaxRetrySeconds = 60;  // the longest wait for a desktop to come back
constexpr int CommandTimeoutMs = 60000;
constexpr const char* UnitName = "terralume-wallpaper.service";

const struct {
    Setter setter;
    const char* name;
} SetterNames[] = {
    {SetterGnome, "gnome"}, {SetterCinnamon, "cinnamon"}, {SetterMate, "mate"}, {SetterKde, "kde"},
    {SetterXfce, "xfce"},   {SetterSway, "sway"},         {SetterSwaybg, "swaybg"}, {SetterX11, "x11"},
    {SetterCommand, "command"},
};

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// Warnings: one line for each kind of failure (a step and what went wrong
// in it, less the file names that change at every update) until that step
// works again.

std::set<std::string> Warned;

void Warn(const std::string& step, const std::string& kind, const std::string& text) {
    if (!Warned.insert(step + ":" + kind).second) return;
    std::fprintf(stderr, "terralume: %s\n", options::Printable(text.c_str()).c_str());
}

void Warn(const std::string& step, const std::string& text) { Warn(step, text, text); }

void Recovered(const std::string& step) {
    const std::string prefix = step + ":";
    for (auto at = Warned.lower_bound(prefix); at != Warned.end() && at->compare(0, prefix.size(), prefix) == 0;) {
        at = Warned.erase(at);
    }
}

// The text without each of the paths in it.
std::string WithoutPaths(std::string text, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) text.erase(at, path.size());
    }
    return text;
}

// ---------------------------------------------------------------------------
// Folders and files.

std::string CacheHome() { return portable::UserFolder("XDG_CACHE_HOME", ".cache"); }
std::string ConfigHome() { return portable::UserFolder("XDG_CONFIG_HOME", ".config"); }
using portable::MakeFolders;

// A monitor's name as a part of a file name.
std::string FilePart(const std::string& name) {
    std::string part;
    for (char c : name) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        part += plain ? c : '_';
    }
    return part.empty() ? "monitor" : part.substr(0, 64);
}

// Keeps the two newest pictures of each monitor named in keep (files
// NAME.MILLISECONDS.png); removes the rest of the folder's pictures.
void PrunePictures(const std::string& folder, const std::set<std::string>& keep) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::map<std::string, std::vector<std::pair<long long, std::string>>> byMonitor;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0 || name[0] == '.') continue;
        const size_t dot = name.rfind('.', name.size() - 5);
        if (dot == std::string::npos) continue;
        const std::string stamp = name.substr(dot + 1, name.size() - 5 - dot);
        if (stamp.empty() || stamp.find_first_not_of("0123456789") != std::string::npos) continue;
        byMonitor[name.substr(0, dot)].push_back({std::atoll(stamp.c_str()), name});
    }
    closedir(dir);
    for (auto& [monitor, files] : byMonitor) {
        std::sort(files.begin(), files.end());
        const size_t kept = keep.count(monitor) ? 2 : 0;
        for (size_t i = 0; i + kept < files.size(); ++i) unlink((folder + "/" + files[i].second).c_str());
    }
}

// ---------------------------------------------------------------------------
// Child processes: argument vectors, never a shell.

// Runs argv and waits for it, at most timeoutMs; its status, or -1 when it
// could not run (error says why) or was ended for taking too long.
int RunChild(const std::vector<std::string>& words, int timeoutMs, bool quiet, std::string* error) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        *error = "cannot run " + words[0] + ": " + std::strerror(failed);
        return -1;
    }
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd >= 0 && poll(&p, 1, timeoutMs) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pidfd);
        *error = words[0] + " took longer than " + std::to_string(timeoutMs / 1000) + " s and was ended";
        return -1;
    }
    if (pidfd >= 0) close(pidfd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    *error = words[0] + " ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

// ---------------------------------------------------------------------------
// The session: its setter and where its monitors come from.

enum Source { SourceNone, SourceX11, SourceSway, SourceWayland, SourceMutter, SourceKde };

struct Session {
    Setter setter = SetterNone;
    std::vector<std::string> command;   // SetterCommand's words
    Source source = SourceNone;         // the monitors and their events
    bool sourceUp = false;
    bool x11Events = false;             // X11 watched for RandR events alongside
    std::string folder;                 // the pictures' folder
};

bool NeedsFiles(Setter setter) { return setter != SetterX11; }

// Opens the monitor source; false with why when it cannot be had now.
bool OpenSource(Session* s, std::string* error) {
    bool ok = true;
    switch (s->source) {
    case SourceX11: ok = X11Open(Env("DISPLAY"), error); break;
    case SourceSway: ok = SwayOpen(error); break;
    case SourceWayland: ok = WaylandOpen(error); break;
    case SourceMutter:
    case SourceKde:
    case SourceNone: break;
    }
    if (ok && s->x11Events) X11Open(Env("DISPLAY"), error);  // events only: no error of its own
    s->sourceUp = ok;
    return ok;
}

void CloseSources() {
    X11Close();
    SwayClose();
    WaylandClose();
}

// The monitors now, from the session's source; one of the default size when
// there is none. False when the source is there but did not answer.
bool CurrentMonitors(Session* s, std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    bool ok = true;
    switch (s->source) {
    case SourceX11: ok = X11Monitors(monitors, error); break;
    case SourceSway: ok = SwayMonitors(monitors, error); break;
    case SourceWayland: ok = WaylandMonitors(monitors, error); break;
    case SourceKde: ok = KdeMonitors(monitors, error); break;
    case SourceMutter:
        if (!MutterMonitors(monitors) && X11Fd() >= 0) X11Monitors(monitors, error);
        break;
    case SourceNone: break;
    }
    if (!ok) return false;
    if (monitors->empty() && s->source != SourceSway && s->source != SourceWayland) {
        Monitor m;
        m.width = DefaultWidth;
        m.height = DefaultHeight;
        monitors->push_back(m);
    }
    if (monitors->empty()) {
        *error = "the compositor has no active output";
        return false;
    }
    return true;
}

// One monitor standing for the desktop: the bounding box of all (in the
// desktop's logical units, times the largest scale), or for swaybg, which
// shows one picture on every output, the largest output.
Monitor DesktopMonitor(const std::vector<Monitor>& monitors, Setter setter) {
    Monitor desktop;
    desktop.name = "desktop";
    if (setter == SetterSwaybg) {
        for (const Monitor& m : monitors) {
            if (int64_t(m.width) * m.height > int64_t(desktop.width) * desktop.height) {
                desktop.width = m.width;
                desktop.height = m.height;
            }
        }
        return desktop;
    }
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9, scale = 1;
    for (const Monitor& m : monitors) {
        const double s = m.scale > 0 ? m.scale : 1;
        left = std::min(left, double(m.x));
        top = std::min(top, double(m.y));
        right = std::max(right, m.x + m.width / s);
        bottom = std::max(bottom, m.y + m.height / s);
        scale = std::max(scale, s);
    }
    desktop.width = int(std::lround((right - left) * scale));
    desktop.height = int(std::lround((bottom - top) * scale));
    return desktop;
}

// ---------------------------------------------------------------------------
// One update.

struct Drawing {
    MapOptions map;
};

// Draws the picture of monitor m; its window holds the pixels until it is
// destroyed. Null when nothing could be drawn.
plat::Window DrawMonitor(const Monitor& m, const Drawing& d, double julianDate) {
    // A desktop larger than a picture may be is drawn at the largest size of
    // its shape and left to the desktop to scale.
    int width = m.width, height = m.height;
    const int limit = options::MaxImageSide;
    if (width > limit || height > limit) {
        const double cut = double(limit) / std::max(width, height);
        width = std::max(1, int(width * cut));
        height = std::max(1, int(height * cut));
    }
    plat::Window window = portable::CreateSoftwareWindow(
        width, height, [](plat::Window, unsigned, uintptr_t, intptr_t) -> intptr_t { return 0; });
    plat::Surface surface = plat::GetDC(window);
    const bool drawn = DrawWholeMap(surface, width, height, d.map, julianDate);
    plat::ReleaseDC(window, surface);
    if (!drawn) {
        portable::DestroySoftwareWindow(window);
        return nullptr;
    }
    return window;
}

double JulianDateNow() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return 2440587.5 + (double(now.tv_sec) + now.tv_nsec * 1e-9) / 86400.0;
}

// Hands the pictures to the session's setter.
bool Hand(Session* s, const std::vector<Picture>& pictures, int fit, bool spanned, std::string* error) {
    switch (s->setter) {
    case SetterGnome:
    case SetterCinnamon:
    case SetterMate: return GsettingsSet(s->setter, pictures[0], fit, spanned, error);
    case SetterKde: return KdeSet(pictures, fit, error);
    case SetterXfce: return XfceSet(pictures, error);
    case SetterSway: return SwaySet(pictures, error);
    case SetterSwaybg: return SwaybgSet(pictures, error);
    case SetterX11: return X11SetRoot(pictures, error);
    case SetterCommand: {
        const int status = RunChild(CommandFor(s->command, pictures[0].path), CommandTimeoutMs, false, error);
        if (status == 0) return true;
        if (status > 0) *error = s->command[0] + " ended with status " + std::to_string(status);
        return false;
    }
    case SetterNone: break;
    }
    *error = "no setter";
    return false;
}

// Draws and sets the wallpaper for the monitors now. False when any step
// failed (each warned about once).
bool Update(Session* s, const Drawing& d) {
    std::string error;
    if (!s->sourceUp && !OpenSource(s, &error)) {
        Warn("connect", std::string(SetterName(s->setter)) + ": " + error);
        return false;
    }
    Recovered("connect");
    std::vector<Monitor> monitors;
    if (!CurrentMonitors(s, &monitors, &error)) {
        // The desktop did not answer (not up yet at login, or going away):
        // reached again after a while, as a lost connection is.
        Warn("monitors", std::string(SetterName(s->setter)) + ": " + error);
        CloseSources();
        s->sourceUp = false;
        return false;
    }
    Recovered("monitors");
    const bool spanned = !PerMonitor(s->setter) && monitors.size() > 1;
    if (!PerMonitor(s->setter)) monitors = {DesktopMonitor(monitors, s->setter)};

    const double julianDate = JulianDateNow();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const long long stamp = (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
    std::vector<Picture> pictures;
    std::vector<plat::Window> windows;
    std::set<std::string> names;
    bool ok = true;
    for (const Monitor& m : monitors) {
        plat::Window window = DrawMonitor(m, d, julianDate);
        if (window == nullptr) {
            Warn("draw", "cannot draw a " + std::to_string(m.width) + "x" + std::to_string(m.height) + " map");
            ok = false;
            break;
        }
        windows.push_back(window);
        const portable::Framebuffer frame = portable::WindowPixels(window);
        Picture p;
        p.monitor = m;
        p.monitor.width = frame.width;
        p.monitor.height = frame.height;
        p.pixels = frame.pixels;
        p.stride = frame.stride;
        if (NeedsFiles(s->setter)) {
            const std::string part = FilePart(m.name);
            names.insert(part);
            p.path = s->folder + "/" + part + "." + std::to_string(stamp) + ".png";
            std::string why;
            if (!hosts::WritePng(p.path, frame.pixels, frame.width, frame.height, frame.stride, &why)) {
                Warn("write", why, "cannot write " + p.path + ": " + why);
                ok = false;
                break;
            }
        }
        pictures.push_back(p);
    }
    // The map's pictures are released now; the frames after the files.
    ReleaseWholeMap();
    if (ok) {
        Recovered("draw");
        Recovered("write");
        ok = Hand(s, pictures, int(d.map.fit), spanned, &error);
        if (ok) {
            Recovered("set");
        } else {
            std::vector<std::string> paths;
            for (const Picture& p : pictures) paths.push_back(p.path);
            Warn("set", WithoutPaths(error, paths), std::string(SetterName(s->setter)) + ": " + error);
        }
    }
    for (plat::Window w : windows) portable::DestroySoftwareWindow(w);
    if (ok && NeedsFiles(s->setter)) {
        PrunePictures(s->folder, names);
    } else {
        // Pictures the desktop never got: the ones it shows stay, and
        // failing updates do not fill the folder.
        for (const Picture& p : pictures) {
            if (!p.path.empty()) unlink(p.path.c_str());
        }
    }
    malloc_trim(0);  // give the frames' and pictures' memory back between updates
    return ok;
}

// ---------------------------------------------------------------------------
// The service.

std::string RuntimeFolder() {
    if (const char* runtime = Env("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
    return CacheHome() + "/terralume";
}

std::string LockPath() { return RuntimeFolder() + "/terralume-wallpaper.lock"; }
std::string AutostartMarker() { return ConfigHome() + "/terralume/wallpaper-autostart"; }

// The lock that one wallpaper per user holds while it runs, with its pid
// written in; -1 when another holds it (holder: its pid, when known).
int TakeLock(pid_t* holder) {
    *holder = 0;
    MakeFolders(RuntimeFolder());
    const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -2;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[32] = {};
        if (pread(fd, text, sizeof text - 1, 0) > 0) *holder = pid_t(std::atol(text));
        close(fd);
        return -1;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
        // The lock holds without the pid; --disable then cannot name it.
    }
    return fd;
}

// Whether the user's systemd answers (its private socket is there).
bool SystemdReachable() {
    struct stat info;
    const std::string socket = RuntimeFolder() + "/systemd/private";
    return stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Whether the unit is enabled for this user or for all.
bool UnitEnabled() {
    const std::string link = std::string("/graphical-session.target.wants/") + UnitName;
    struct stat info;
    for (const std::string& folder :
         {ConfigHome() + "/systemd/user", std::string("/etc/systemd/user")}) {
        if (lstat((folder + link).c_str(), &info) == 0) return true;
    }
    return false;
}

// A wallpaper of its own, out of this process's session and standard files.
bool StartDetached(std::string* error) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        *error = std::string("cannot find this program: ") + std::strerror(errno);
        return false;
    }
    self[n] = '\0';
    const pid_t child = fork();
    if (child < 0) {
        *error = std::string("cannot start the wallpaper: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        char name[] = "terralume", mode[] = "wallpaper";
        char* argv[] = {name, mode, nullptr};
        execv(self, argv);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return true;
}

// Ends the wallpaper that holds the lock, if one does; waits up to 5 s.
void StopRunning() {
    pid_t holder = 0;
    const int fd = TakeLock(&holder);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (holder <= 0 || holder == getpid()) return;
    kill(holder, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        const int again = TakeLock(&holder);
        if (again >= 0) {
            close(again);
            return;
        }
        usleep(100000);
    }
}

int Enable() {
    std::string error;
    if (SystemdReachable()) {
        // A wallpaper of the autostart entry's would keep the unit's from
        // running.
        unlink(AutostartMarker().c_str());
        StopRunning();
        const int status = RunChild({"systemctl", "--user", "enable", "--now", UnitName}, CommandTimeoutMs, false,
                                    &error);
        if (status != 0) {
            std::fprintf(stderr, "terralume: systemctl --user enable --now %s failed%s%s\n", UnitName,
                         error.empty() ? "" : ": ", error.c_str());
            return 1;
        }
        std::printf("terralume: the wallpaper service is on: the systemd user unit %s, started with "
                    "the graphical session\n", UnitName);
        return 0;
    }
    const std::string marker = AutostartMarker();
    const size_t slash = marker.rfind('/');
    if (ConfigHome().empty() || !MakeFolders(marker.substr(0, slash)) ||
        !portable::WriteWholeFile(marker.c_str(),
                                  "# terralume wallpaper --enable: the XDG autostart entry runs the wallpaper\n",
                                  &error)) {
        std::fprintf(stderr, "terralume: cannot turn the wallpaper on: %s%s%s\n", marker.c_str(),
                     error.empty() ? "" : ": ", error.empty() ? std::strerror(errno) : error.c_str());
        return 1;
    }
    if (!StartDetached(&error)) {
        std::fprintf(stderr, "terralume: %s\n", error.c_str());
        return 1;
    }
    std::printf("terralume: the wallpaper is on: it runs now and at each login from the XDG autostart "
                "entry (no systemd user manager here)\n");
    return 0;
}

int Disable() {
    std::string error;
    int result = 0;
    if (SystemdReachable()) {
        if (RunChild({"systemctl", "--user", "disable", "--now", UnitName}, CommandTimeoutMs, false, &error) != 0) {
            std::fprintf(stderr, "terralume: systemctl --user disable --now %s failed%s%s\n", UnitName,
                         error.empty() ? "" : ": ", error.c_str());
            result = 1;
        }
    }
    if (unlink(AutostartMarker().c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "terralume: cannot remove %s: %s\n", AutostartMarker().c_str(), std::strerror(errno));
        result = 1;
    }
    StopRunning();
    if (result == 0) std::printf("terralume: the wallpaper is off\n");
    return result;
}

// ---------------------------------------------------------------------------
// The loop.

// Arms timer for the next multiple of every minutes on the wall clock;
// a change of the wall clock (or the wake from suspend) ends the wait too.
void ArmTimer(int timer, int everyMinutes) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t period = int64_t(everyMinutes) * 60;
    itimerspec due{};
    due.it_value.tv_sec = (now.tv_sec / period + 1) * period;
    timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr);
}

int Serve(Session* s, const Drawing& d, int everyMinutes) {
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
    int retrySeconds = 1;
    int64_t changeAt = -1;  // monotonic ms of a settled monitor change, -1: none
    int64_t retryAt = -1;   // monotonic ms of the next try to reach the desktop
    bool due = true;
    for (;;) {
        if (due) {
            due = false;
            changeAt = -1;
            Update(s, d);
            if (!s->sourceUp) {
                retryAt = MonotonicMs() + retrySeconds * 1000;
                retrySeconds = std::min(retrySeconds * 2, MaxRetrySeconds);
            } else {
                retryAt = -1;
                retrySeconds = 1;
            }
            ArmTimer(timer, everyMinutes);
        }

        std::vector<pollfd> fds = {{signals, POLLIN, 0}, {timer, POLLIN, 0}};
        const int x11 = X11Fd(), sway = SwayFd(), wayland = WaylandFd(), swaybg = SwaybgFd();
        for (int fd : {x11, sway, wayland, swaybg}) fds.push_back({fd, POLLIN, 0});
        const size_t gioStart = fds.size();
        int timeout = -1;
        const int64_t now = MonotonicMs();
        for (int64_t at : {changeAt, retryAt}) {
            if (at >= 0) {
                const int wait = int(std::max<int64_t>(0, at - now));
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        }
        GioPollFds(&fds, &timeout);
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "terralume: poll: %s\n", std::strerror(errno));
            return 1;
        }
        bool changed = GioDispatch(fds.data() + gioStart, fds.size() - gioStart);

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
                SwaybgStop();
                CloseSources();
                return 0;
            }
        }
        if (fds[1].revents & POLLIN) {
            uint64_t expirations = 0;
            // ECANCELED: the wall clock was set or jumped (after a suspend).
            if (read(timer, &expirations, sizeof expirations) < 0 && errno != ECANCELED && errno != EAGAIN) {
                std::fprintf(stderr, "terralume: timer: %s\n", std::strerror(errno));
            }
            due = true;
        }
        bool lost = false;
        auto take = [&](size_t index, bool (*events)(bool*)) {
            if (fds[index].fd >= 0 && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                bool gone = false;
                changed = events(&gone) || changed;
                lost = lost || gone;
            }
        };
        take(2, X11TakeEvents);
        take(3, SwayTakeEvents);
        take(4, WaylandTakeEvents);
        if (swaybg >= 0 && (fds[5].revents & POLLIN)) {
            std::string error;
            if (SwaybgTakeExit(&error)) {
                // The compositor may have gone with it: a new one is started
                // as soon as it is reachable again.
                Warn("swaybg", error);
                changed = true;
            }
        }
        if (lost) {
            // The desktop went away: reached again (re-detected, a new sway
            // socket) after a second, then after longer and longer waits.
            CloseSources();
            s->sourceUp = false;
            retrySeconds = 1;
            retryAt = MonotonicMs() + 1000;
            changed = false;
        }
        if (changed && changeAt < 0) changeAt = MonotonicMs() + SettleMs;

        const int64_t later = MonotonicMs();
        if (changeAt >= 0 && later >= changeAt) due = true;
        if (retryAt >= 0 && later >= retryAt) {
            std::string error;
            if (OpenSource(s, &error)) {
                due = true;
            } else {
                retryAt = later + retrySeconds * 1000;
                retrySeconds = std::min(retrySeconds * 2, MaxRetrySeconds);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The session's setter.

bool PerMonitor(Setter setter) {
    return setter == SetterX11 || setter == SetterSway || setter == SetterXfce || setter == SetterKde;
}

Setter SetterNamed(const std::string& name) {
    for (const auto& entry : SetterNames) {
        if (name == entry.name && entry.setter != SetterCommand) return entry.setter;
    }
    return SetterNone;
}

const char* SetterName(Setter setter) {
    for (const auto& entry : SetterNames) {
        if (entry.setter == setter) return entry.name;
    }
    return "none";
}

// DetectSetter - the setter of the session.
//
// Given:
//    currentDesktop  XDG_CURRENT_DESKTOP: desktop names separated by ':'
//    sessionType     XDG_SESSION_TYPE: x11, wayland, tty...
//    swaySocket      SWAYSOCK
//    waylandDisplay  WAYLAND_DISPLAY
//    x11Display      DISPLAY
//    (each null when unset)
//
// Returned (function value):
//                    the first desktop of the list that has a setter (GNOME,
//                    Ubuntu, Unity, Budgie: gnome; X-Cinnamon, Cinnamon;
//                    MATE; KDE; XFCE; sway); else sway where its socket is
//                    named, swaybg in another Wayland session (a wlroots
//                    compositor), x11 where a display is; else SetterNone
Setter DetectSetter(const char* currentDesktop, const char* sessionType, const char* swaySocket,
                    const char* waylandDisplay, const char* x11Display) {
    const std::string list = Lower(currentDesktop ? currentDesktop : "");
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name == "gnome" || name == "ubuntu" || name == "unity" || name == "budgie" || name == "gnome-classic" ||
            name == "gnome-flashback" || name == "pop") {
            return SetterGnome;
        }
        if (name == "x-cinnamon" || name == "cinnamon") return SetterCinnamon;
        if (name == "mate") return SetterMate;
        if (name == "kde") return SetterKde;
        if (name == "xfce") return SetterXfce;
        if (name == "sway") return SetterSway;
    }
    const std::string type = Lower(sessionType ? sessionType : "");
    if (swaySocket && *swaySocket) return SetterSway;
    if (waylandDisplay && *waylandDisplay && type != "x11") return SetterSwaybg;
    if (x11Display && *x11Display) return SetterX11;
    return SetterNone;
}

// SplitCommand - a command line as words, without a shell: split at white
// space, with '...' and "..." keeping spaces and a backslash keeping the
// next character. False when nothing is left or a quote is not closed.
bool SplitCommand(const std::string& text, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < text.size()) word += text[++i];
            else word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words->push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) return false;
    if (inWord) words->push_back(word);
    return !words->empty();
}

// CommandFor - the words with every "{}" replaced by path; path appended
// as the last word when no word has "{}".
std::vector<std::string> CommandFor(const std::vector<std::string>& words, const std::string& path) {
    std::vector<std::string> out;
    bool placed = false;
    for (const std::string& w : words) {
        std::string filled;
        for (size_t i = 0; i < w.size(); ++i) {
            if (w.compare(i, 2, "{}") == 0) {
                filled += path;
                ++i;
                placed = true;
            } else {
                filled += w[i];
            }
        }
        out.push_back(filled);
    }
    if (!placed) out.push_back(path);
    return out;
}

// LocalZoneName - the local time zone's name in the tz database.
//
// Returned (function value):
//    TZ when it names a zone ("Europe/Berlin" or ":Europe/Berlin"); else
//    /etc/timezone's first line; else what /etc/localtime links to, after
//    "zoneinfo/"; else empty
std::string LocalZoneName() {
    if (const char* tz = Env("TZ")) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        const size_t at = name.find("zoneinfo/");
        if (at != std::string::npos) name = name.substr(at + 9);
        if (name.find('/') != std::string::npos && name[0] != '/') return name;
        if (name.find('/') == std::string::npos) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !line.empty()) return line;
    char link[512];
    const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) {
        link[n] = '\0';
        const char* at = std::strstr(link, "zoneinfo/");
        if (at) return at + 9;
    }
    return std::string();
}

namespace {

// "+DDMM[SS]" or "+DDDMM[SS]" (degrees digits wide) in degrees; NaN when
// malformed.
double Iso6709(const std::string& text, int degreeDigits) {
    const size_t length = text.size();
    if ((length != size_t(1 + degreeDigits + 2) && length != size_t(1 + degreeDigits + 4)) ||
        (text[0] != '+' && text[0] != '-') || text.find_first_not_of("0123456789", 1) != std::string::npos) {
        return NAN;
    }
    const double degrees = std::atof(text.substr(1, size_t(degreeDigits)).c_str());
    const double minutes = std::atof(text.substr(size_t(1 + degreeDigits), 2).c_str());
    const double seconds = length > size_t(1 + degreeDigits + 2) ? std::atof(text.substr(size_t(3 + degreeDigits)).c_str()) : 0;
    const double value = degrees + minutes / 60 + seconds / 3600;
    return text[0] == '-' ? -value : value;
}

}  // namespace

// ZoneLongitude - the longitude of a time zone's principal place.
//
// Given:
//    zoneName  the zone as the tz database names it (Europe/Berlin); a link
//              (Asia/Calcutta) is followed through tzdata.zi where there is one
//    tzdir     the zoneinfo folder (/usr/share/zoneinfo)
//
// Returned (function value):
//              degrees east, -180..180, from the zone's row of zone1970.tab
//              (ISO 6709 coordinates, the second column); NaN when the zone
//              or the file is unknown
double ZoneLongitude(const std::string& zoneName, const std::string& tzdir) {
    if (zoneName.empty()) return NAN;
    std::string zone = zoneName;
    for (int pass = 0; pass < 2; ++pass) {
        std::ifstream table(tzdir + "/zone1970.tab");
        std::string line;
        while (table && std::getline(table, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string countries, coordinates, name;
            if (!std::getline(fields, countries, '\t') || !std::getline(fields, coordinates, '\t') ||
                !std::getline(fields, name, '\t')) {
                continue;
            }
            if (name != zone) continue;
            const size_t sign = coordinates.find_first_of("+-", 1);
            if (sign == std::string::npos) return NAN;
            return Iso6709(coordinates.substr(sign), 3);
        }
        // A link's target, from the compiled-source file "L TARGET LINK".
        std::ifstream source(tzdir + "/tzdata.zi");
        std::string target;
        while (source && std::getline(source, line)) {
            std::istringstream words(line);
            std::string kind, to, from;
            if (words >> kind >> to >> from && kind == "L" && from == zone) {
                target = to;
                break;
            }
        }
        if (target.empty()) return NAN;
        zone = target;
    }
    return NAN;
}

}  // namespace wallpaper

namespace hosts {

// RunWallpaper - `terralume wallpaper`.
//
// Given:
//    line  the command line: --every, --once, --style, --fit, --centre,
//          --moon/--no-moon, --setter, or --enable, --disable, --autostart
//
// Returned (function value):
//          0 at the end of a service that was stopped, after --once's
//          update, after --enable and --disable; 1 when no desktop is
//          found, the pictures' folder cannot be written, --once failed, or
//          the service could not be turned on or off; 2 for a --setter that
//          names no setter
int RunWallpaper(const options::CommandLine& line) {
    using namespace wallpaper;
    // One malloc arena for every thread: the realistic shading's threads
    // would each keep an arena of their own, which gives back little of
    // what they freed, and the process between updates would grow by the
    // frames of each.
    mallopt(M_ARENA_MAX, 1);
    // A desktop that goes away mid-write is an error to report, not the end.
    signal(SIGPIPE, SIG_IGN);
    switch (line.wallpaperService) {
    case options::ServiceEnable: return Enable();
    case options::ServiceDisable: return Disable();
    case options::ServiceAutostart: {
        // The entry runs at every login: only a wallpaper turned on without
        // systemd starts here; an enabled unit runs it already.
        struct stat info;
        if (UnitEnabled() || stat(AutostartMarker().c_str(), &info) != 0) return 0;
        break;
    }
    case options::ServiceRun: break;
    }

    Session session;
    if (!line.wallpaperSetter.empty()) {
        session.setter = SetterNamed(line.wallpaperSetter);
        if (session.setter == SetterNone) {
            if (line.wallpaperSetter.find("{}") == std::string::npos ||
                !SplitCommand(line.wallpaperSetter, &session.command)) {
                std::fprintf(stderr,
                             "terralume: --setter: '%s' is neither a setter (gnome, cinnamon, mate, kde, xfce, "
                             "sway, swaybg, x11) nor a command with {}\n",
                             options::Printable(line.wallpaperSetter.c_str()).c_str());
                return 2;
            }
            session.setter = SetterCommand;
        }
    } else {
        session.setter = DetectSetter(Env("XDG_CURRENT_DESKTOP"), Env("XDG_SESSION_TYPE"), Env("SWAYSOCK"),
                                      Env("WAYLAND_DISPLAY"), Env("DISPLAY"));
        if (session.setter == SetterNone) {
            auto shown = [](const char* name) {
                const char* value = Env(name);
                return std::string(name) + (value ? "=" + options::Printable(value) : " unset");
            };
            std::fprintf(stderr, "terralume: no desktop found: looked for a desktop in XDG_CURRENT_DESKTOP and "
                         "XDG_SESSION_TYPE, sway's socket, a Wayland or an X display (%s, %s, %s, %s, %s)\n",
                         shown("XDG_CURRENT_DESKTOP").c_str(), shown("XDG_SESSION_TYPE").c_str(),
                         shown("SWAYSOCK").c_str(), shown("WAYLAND_DISPLAY").c_str(), shown("DISPLAY").c_str());
            return 1;
        }
    }

    // Where the monitors come from.
    const bool haveX = Env("DISPLAY") != nullptr;
    switch (session.setter) {
    case SetterX11:
    case SetterXfce: session.source = SourceX11; break;
    case SetterSway: session.source = SourceSway; break;
    case SetterSwaybg: session.source = SourceWayland; break;
    case SetterGnome:
        session.source = SourceMutter;
        session.x11Events = haveX;
        break;
    case SetterKde:
        session.source = SourceKde;
        session.x11Events = haveX;
        break;
    case SetterCinnamon:
    case SetterMate:
    case SetterCommand:
        session.source = Env("SWAYSOCK") ? SourceSway
                         : haveX          ? SourceX11
                         : Env("WAYLAND_DISPLAY") ? SourceWayland
                                                  : SourceNone;
        break;
    case SetterNone: break;
    }

    if (NeedsFiles(session.setter)) {
        const std::string cache = CacheHome();
        if (cache.empty()) {
            std::fprintf(stderr, "terralume: no folder for the wallpaper: neither XDG_CACHE_HOME nor HOME is set\n");
            return 1;
        }
        session.folder = cache + "/terralume/wallpaper";
        std::string probe = session.folder + "/.probe.XXXXXX";
        int fd = -1;
        if (!MakeFolders(session.folder) || (fd = mkostemp(probe.data(), O_CLOEXEC)) < 0) {
            std::fprintf(stderr, "terralume: cannot write the wallpaper in %s: %s\n",
                         options::Printable(session.folder.c_str()).c_str(), std::strerror(errno));
            return 1;
        }
        close(fd);
        unlink(probe.c_str());
    }

    Drawing drawing;
    // Realistic unless --style says otherwise: the setting's default is the
    // saver's, and a desktop's background is true colour.
    MapOptionsFromSetting(&drawing.map);
    drawing.map.style = line.style.value_or(MapStyle::Realistic);
    drawing.map.fit = line.wallpaperFit.value_or(MapFit::Stretch);
    if (line.showMoon) drawing.map.showMoon = *line.showMoon;
    drawing.map.centreLongitude = line.centre;
    drawing.map.twilightLines = line.twilightLines;
    if (line.wallpaperHome) {
        const char* tzdir = Env("TZDIR");
        const double home = ZoneLongitude(LocalZoneName(), tzdir ? tzdir : "/usr/share/zoneinfo");
        drawing.map.centreLongitude = std::isnan(home) ? 0 : home;
    }

    std::string error;
    if (line.wallpaperOnce) {
        if (!OpenSource(&session, &error)) {
            std::fprintf(stderr, "terralume: %s: %s\n", SetterName(session.setter),
                         options::Printable(error.c_str()).c_str());
            return 1;
        }
        const bool ok = Update(&session, drawing);
        CloseSources();
        // A swaybg of our own stays: it shows the picture after we have gone.
        return ok ? 0 : 1;
    }

    pid_t holder = 0;
    const int lock = TakeLock(&holder);
    if (lock == -1) {
        std::printf("terralume: the wallpaper already runs for this user%s\n",
                    holder > 0 ? (" (process " + std::to_string(holder) + ")").c_str() : "");
        return 0;
    }
    if (!OpenSource(&session, &error)) {
        // The desktop may not be up yet at login: the loop tries again.
        Warn("connect", std::string(SetterName(session.setter)) + ": " + error);
    }
    const int status = Serve(&session, drawing, line.wallpaperEvery);
    if (lock >= 0) close(lock);
    return status;
}

}  // namespace hosts
