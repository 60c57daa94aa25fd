// wallpaper_service.cpp - the wallpaper as a service of the user's session:
// the lock that one wallpaper per user holds, and --enable and --disable.
//
// Where the user's systemd runs, the service is the systemd user unit
// terralume-wallpaper.service, started with the graphical session. Elsewhere
// it is the XDG autostart entry terralume-wallpaper.desktop, which runs
// `terralume wallpaper --autostart` at every login: that starts the
// wallpaper only for a user who turned it on (a marker in the configuration
// folder) and where the unit is not enabled. Both are installed with the
// program (cmake --install, or the .deb); from a build tree neither is, and
// --enable says so.
#include "platform/linux/wallpaper.h"
#include "platform/linux/options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/portable/portable.h"

namespace desktop {

namespace {

constexpr int CommandTimeoutMs = 60000;
constexpr int StopLimitMs = 60000;   // the longest wait for a wallpaper to end
constexpr int StartLimitMs = 60000;  // and for one to start
constexpr const char* UnitName = "terralume-wallpaper.service";
constexpr const char* EntryName = "terralume-wallpaper.desktop";
constexpr const char* ReadyVariable = "TERRALUME_WALLPAPER_READY";  // --enable's pipe, to the one it starts
constexpr const char* InstallStep =
    "install Terralume first (sudo cmake --install build/native from the source tree, or the .deb)";

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string ConfigHome() { return portable::UserFolder("XDG_CONFIG_HOME", ".config"); }

std::string RuntimeFolder() {
    if (const char* runtime = Env("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
    const std::string cache = portable::UserFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? std::string() : cache + "/terralume";
}

std::string AutostartMarker() {
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/terralume/wallpaper-autostart";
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
    for (const std::string& folder : {ConfigHome() + "/systemd/user", std::string("/etc/systemd/user")}) {
        if (lstat((folder + link).c_str(), &info) == 0) return true;
    }
    return false;
}

// The XDG autostart entry where a session looks for it: the user's
// autostart folder, then each of XDG_CONFIG_DIRS' (/etc/xdg when unset).
// Empty when it is in none of them; looked lists where it looked.
std::string AutostartEntry(std::string* looked) {
    std::vector<std::string> folders;
    if (!ConfigHome().empty()) folders.push_back(ConfigHome() + "/autostart");
    const char* dirs = Env("XDG_CONFIG_DIRS");
    std::string list = dirs ? dirs : "/etc/xdg";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder + "/autostart");
        start = end + 1;
    }
    looked->clear();
    for (const std::string& folder : folders) {
        const std::string entry = folder + "/" + EntryName;
        struct stat info;
        if (stat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return entry;
        *looked += (looked->empty() ? "" : ", ") + folder;
    }
    return std::string();
}

// A wallpaper of its own, out of this process's session and standard
// files; true once it holds the lock (it says so through a pipe), false
// with why when it ended before, or did not say within a minute.
bool StartDetached(std::string* error) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        *error = std::string("cannot find this program: ") + std::strerror(errno);
        return false;
    }
    self[n] = '\0';
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the wallpaper: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        *error = std::string("cannot start the wallpaper: ") + std::strerror(errno);
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The pipe's writing end stays open across exec for the new
        // wallpaper, which names it by the variable.
        const int writer = fcntl(ready[1], F_DUPFD, 3);
        setenv(ReadyVariable, std::to_string(writer).c_str(), 1);
        char name[] = "terralume", mode[] = "wallpaper";
        char* argv[] = {name, mode, nullptr};
        execv(self, argv);
        _exit(127);
    }
    close(ready[1]);
    int status = 0;
    waitpid(child, &status, 0);
    pollfd p = {ready[0], POLLIN, 0};
    char byte = 0;
    const bool said = poll(&p, 1, StartLimitMs) > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!said) {
        *error = "the wallpaper did not start: `terralume wallpaper --once` shows why";
        return false;
    }
    return true;
}

// Ends the wallpaper that holds the lock, if one does, and waits until it
// has ended (at most a minute). False, with why, when it is still running.
bool StopRunning(std::string* error) {
    int holder = 0;
    std::string ignored;
    const int fd = TakeLock(&holder, &ignored);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (fd == -2 || holder <= 0 || holder == getpid()) return true;
    const int pidfd = int(syscall(SYS_pidfd_open, pid_t(holder), 0));
    if (kill(pid_t(holder), SIGTERM) != 0 && errno == ESRCH) {
        if (pidfd >= 0) close(pidfd);
        return true;
    }
    if (pidfd >= 0) {
        // The process's end itself, not the lock's state, is waited for.
        pollfd p = {pidfd, POLLIN, 0};
        const bool ended = poll(&p, 1, StopLimitMs) > 0;
        close(pidfd);
        if (ended) return true;
    } else {
        for (int waited = 0; waited < StopLimitMs; waited += 100) {
            if (kill(pid_t(holder), 0) != 0 && errno == ESRCH) return true;
            usleep(100000);
        }
    }
    *error = "the wallpaper (process " + std::to_string(holder) + ") did not end within " +
             std::to_string(StopLimitMs / 1000) + " s of SIGTERM";
    return false;
}

}  // namespace

// RuntimePath - a file of the wallpaper's beside its lock (the user's
// runtime folder); empty when there is no such folder.
std::string RuntimePath(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

// NoUserFolderWhy - why one of the user's base folders cannot be had
// (portable::UserFolder gave none): the variable and HOME each unset, or
// relative and so ignored, and the password database giving no home.
std::string NoUserFolderWhy(const char* variable) {
    auto state = [](const char* name) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') return std::string(name) + " is not set";
        return std::string(name) + " (" + options::Echoed(value) + ") is relative, so ignored";
    };
    return state(variable) + ", " + state("HOME") + " and the password database gives no home";
}

// The folders the lock may be in, in the order they are tried: the runtime
// folder, then the cache's terralume folder (empty entries for none).
std::vector<std::string> LockFolders() {
    std::vector<std::string> folders = {RuntimeFolder()};
    const std::string cache = portable::UserFolder("XDG_CACHE_HOME", ".cache");
    if (!cache.empty() && cache + "/terralume" != folders[0]) folders.push_back(cache + "/terralume");
    return folders;
}

// The pid a lock file names when the kernel's table of locks (/proc/locks)
// shows that process's flock on that file; 0 otherwise.
long LockHolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char text[32] = {};
    struct stat info;
    const bool read = pread(fd, text, sizeof text - 1, 0) > 0 && fstat(fd, &info) == 0;
    close(fd);
    const long pid = read ? std::atol(text) : 0;
    if (pid <= 0) return 0;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF": pid, device, inode.
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {}, device[64] = {};
        long holder = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*[^:]: %15s %*s %*s %ld %63[^:]:%*[^:]:%llu", kind, &holder, device, &inode) == 4 &&
            std::strcmp(kind, "FLOCK") == 0 && holder == pid && inode == static_cast<unsigned long long>(info.st_ino)) {
            held = true;
        }
    }
    std::fclose(locks);
    return held ? pid : 0;
}

// TakeLock - the lock one wallpaper per user holds while it runs, with its
// pid written in.
//
// Returned:
//    holder            when another holds it, its pid when known, else 0
//    why               each place where it could not be made and why
//                      (also when it was taken at a later place)
//    (function value)  the lock's descriptor (held until closed); -1 when
//                      another holds it; -2 when it cannot be made
//
// Notes:
//    1. The lock is in the runtime folder; where it cannot be made there (a
//       link planted at its path, a read-only folder), in the cache's
//       terralume folder, so every wallpaper of the session meets the
//       same one.
int TakeLock(int* holder, std::string* why) {
    *holder = 0;
    why->clear();
    for (const std::string& folder : LockFolders()) {
        if (folder.empty()) continue;
        const std::string path = folder + "/terralume-wallpaper.lock";
        portable::MakeFolders(folder);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            *why += (why->empty() ? "" : "; ") + path + ": " +
                    (fd < 0 ? std::strerror(errno) : "it is not a regular file");
            if (fd >= 0) close(fd);
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char text[32] = {};
            if (pread(fd, text, sizeof text - 1, 0) > 0) *holder = std::atoi(text);
            close(fd);
            return -1;
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            // The lock holds without the pid; --disable then cannot name it.
        }
        return fd;
    }
    if (why->empty()) *why = "no runtime or cache folder";
    return -2;
}

// RunningWallpaperPid - the pid of the wallpaper that holds the lock now, 0
// when none does; read without taking the lock (a wallpaper starting
// meanwhile must find it free), in each place the lock may be.
long RunningWallpaperPid() {
    for (const std::string& folder : LockFolders()) {
        if (folder.empty()) continue;
        const long pid = LockHolder(folder + "/terralume-wallpaper.lock");
        if (pid > 0) return pid;
    }
    return 0;
}

// SayStarted - tells the --enable that started this wallpaper (through the
// pipe its variable names) that it holds the lock now; nothing otherwise.
void SayStarted() {
    const char* named = Env(ReadyVariable);
    if (named == nullptr) return;
    const int fd = std::atoi(named);
    unsetenv(ReadyVariable);
    struct stat info;
    if (fd < 3 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    const char byte = 1;
    if (write(fd, &byte, 1) != 1) {
        // Whoever waited has gone: nothing to tell.
    }
    close(fd);
}

// WallpaperRuntimeFolder - where the lock and the status file are.
std::string WallpaperRuntimeFolder() { return RuntimeFolder(); }

// ServiceEnabledText - whether the service starts at login, and how.
std::string ServiceEnabledText() {
    struct stat info;
    const std::string marker = AutostartMarker();
    if (UnitEnabled()) return "enabled (the systemd user unit)";
    if (!marker.empty() && stat(marker.c_str(), &info) == 0) return "enabled (the XDG autostart entry)";
    return "not enabled";
}

// AutostartWanted - whether the autostart entry's run is to start the
// wallpaper: only for a user who turned it on without systemd, and not
// where the unit is enabled (which runs it already).
bool AutostartWanted() {
    struct stat info;
    const std::string marker = AutostartMarker();
    return !UnitEnabled() && !marker.empty() && stat(marker.c_str(), &info) == 0;
}

// EnableService - --enable: the wallpaper on for this user, now and at
// every login.
//
// Returned (function value):
//    0 when it runs and will start at each login; 1 when it could not be
//    turned on, or runs now but nothing will start it at the next login
//    (no autostart entry installed: the line names the install step)
//
// Notes:
//    1. With the user's systemd: any wallpaper of the autostart entry's
//       ended and unmarked, then `systemctl --user enable --now` of the unit.
//    2. Without: the marker written, a wallpaper started now (returning once
//       it holds the lock, so a --disable right after finds it), and the
//       autostart entry looked for where sessions look.
int EnableService() {
    std::string error;
    if (SystemdReachable()) {
        // A wallpaper of the autostart entry's would keep the unit's from
        // running.
        unlink(AutostartMarker().c_str());
        if (!StopRunning(&error)) {
            std::fprintf(stderr, "terralume: %s\n", error.c_str());
            return 1;
        }
        const int status =
            RunChild({"systemctl", "--user", "enable", "--now", UnitName}, CommandTimeoutMs, false, &error);
        if (status != 0) {
            std::fprintf(stderr, "terralume: systemctl --user enable --now %s failed%s%s; if the unit is not "
                         "installed, %s\n", UnitName, error.empty() ? "" : ": ", error.c_str(), InstallStep);
            return 1;
        }
        std::printf("terralume: the wallpaper service is on: the systemd user unit %s, started with "
                    "the graphical session\n", UnitName);
        return 0;
    }
    const std::string marker = AutostartMarker();
    if (marker.empty()) {
        std::fprintf(stderr, "terralume: cannot turn the wallpaper on: no configuration folder: %s\n",
                     NoUserFolderWhy("XDG_CONFIG_HOME").c_str());
        return 1;
    }
    if (!portable::MakeFolders(marker.substr(0, marker.rfind('/')))) {
        error = std::strerror(errno);
    } else {
        portable::WriteWholeFile(marker.c_str(),
                                 "# terralume wallpaper --enable: the XDG autostart entry runs the wallpaper\n",
                                 &error);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "terralume: cannot turn the wallpaper on: %s: %s\n", marker.c_str(), error.c_str());
        return 1;
    }
    int holder = 0;
    std::string lockWhy;
    const int lock = TakeLock(&holder, &lockWhy);
    if (lock != -1) {
        if (lock >= 0) close(lock);
        if (!StartDetached(&error)) {
            std::fprintf(stderr, "terralume: %s\n", error.c_str());
            return 1;
        }
    }
    std::string looked;
    if (AutostartEntry(&looked).empty()) {
        std::fprintf(stderr, "terralume: the wallpaper runs now, but no XDG autostart entry %s is installed "
                     "(looked in %s), so nothing will start it at the next login: %s\n", EntryName,
                     looked.c_str(), InstallStep);
        return 1;
    }
    std::printf("terralume: the wallpaper is on: it runs now and at each login from the XDG autostart "
                "entry (no systemd user manager here)\n");
    return 0;
}

// DisableService - --disable: the wallpaper off for this user; returns once
// the running one has ended.
//
// Returned (function value):
//    0 when it is off and none runs; 1 when systemctl failed, the marker
//    could not be removed, or the wallpaper did not end within a minute
int DisableService() {
    std::string error;
    int result = 0;
    if (SystemdReachable()) {
        if (RunChild({"systemctl", "--user", "disable", "--now", UnitName}, CommandTimeoutMs, false, &error) != 0) {
            std::fprintf(stderr, "terralume: systemctl --user disable --now %s failed%s%s\n", UnitName,
                         error.empty() ? "" : ": ", error.c_str());
            result = 1;
        }
    }
    const std::string marker = AutostartMarker();
    if (!marker.empty() && unlink(marker.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "terralume: cannot remove %s: %s\n", marker.c_str(), std::strerror(errno));
        result = 1;
    }
    if (!StopRunning(&error)) {
        std::fprintf(stderr, "terralume: %s\n", error.c_str());
        result = 1;
    }
    if (result == 0) std::printf("terralume: the wallpaper is off\n");
    return result;
}

}  // namespace desktop
