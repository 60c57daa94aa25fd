// setter_swaybg.cpp - the wallpaper on the wlroots compositors other than
// sway: a swaybg of our own, started with the new picture (the largest
// output's, shown on every output), the one before ended once the new one
// stands, as is one an earlier run left showing (named in a pid file beside
// the service's lock); its end, should it die, comes as an event.
#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/portable/portable.h"

namespace desktop {

namespace {

pid_t SwaybgPid = -1;
int SwaybgPidFd = -1;

int PidFd(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return "ended";
}

// Ends a swaybg of ours and its process group: SIGTERM, SIGKILL after 2 s.
void EndChild(pid_t pid, int pidfd) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&p, 1, 2000) <= 0) kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (pidfd >= 0) close(pidfd);
}

// The file that names the swaybg this user's wallpaper left showing (a
// --once, or a service before this one), beside the service's lock.
std::string PidFile() { return RuntimePath("terralume-swaybg.pid"); }

// The swaybg the pid file names, when it is still that: a process of this
// user called swaybg that leads its own process group (as ours do); 0
// otherwise (gone, or the pid taken by another process since).
pid_t RecordedSwaybg() {
    const std::string path = PidFile();
    if (path.empty()) return 0;
    char text[32] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info;
    const bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid();
    const ssize_t n = plain ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    if (pid <= 1 || pid > 1L << 22) return 0;
    char comm[32] = {};
    const std::string proc = "/proc/" + std::to_string(pid);
    const int commFd = open((proc + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t c = commFd >= 0 ? read(commFd, comm, sizeof comm - 1) : -1;
    if (commFd >= 0) close(commFd);
    if (c <= 0 || std::strcmp(comm, "swaybg\n") != 0) return 0;
    if (stat(proc.c_str(), &info) != 0 || info.st_uid != getuid() || getpgid(pid_t(pid)) != pid_t(pid)) return 0;
    return pid_t(pid);
}

// Records pid as the swaybg showing the wallpaper (a new file, renamed
// into place); pid 0 removes the record.
void RecordSwaybg(pid_t pid) {
    const std::string path = PidFile();
    if (path.empty()) return;
    if (pid <= 0) {
        unlink(path.c_str());
        return;
    }
    portable::OutputFile file;
    std::string why;
    const std::string text = std::to_string(pid) + "\n";
    if (!portable::OpenOwnOutputFile(path.c_str(), &file, &why)) return;
    portable::WriteOutputFile(&file, text.data(), text.size());
    if (!portable::CommitOutputFile(&file, &why)) portable::DiscardOutputFile(&file);
}

// Ends the swaybg an earlier run left (not this process's child: it is
// signalled, and its end waited for through a pidfd, up to 2 s).
void EndRecorded(pid_t except) {
    const pid_t pid = RecordedSwaybg();
    if (pid <= 0 || pid == except || pid == SwaybgPid) return;
    const int pidfd = PidFd(pid);
    kill(-pid, SIGTERM);
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&p, 1, 2000) <= 0) kill(-pid, SIGKILL);
    if (pidfd >= 0) close(pidfd);
}

bool SwaybgTakeExit(std::string* error) {
    int status = 0;
    if (SwaybgPid <= 0 || waitpid(SwaybgPid, &status, WNOHANG) != SwaybgPid) return false;
    close(SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
    *error = "swaybg " + ExitText(status);
    return true;
}

void SwaybgPollFds(std::vector<pollfd>* fds, int*) {
    if (SwaybgPidFd >= 0) fds->push_back({SwaybgPidFd, POLLIN, 0});
}

// A swaybg that ended: said once, and the monitors taken as changed, so a
// new one is started as soon as the compositor is reachable again (it may
// have gone with it).
bool SwaybgDispatch(const pollfd* fds, size_t count, bool* lost) {
    *lost = false;
    if (count == 0 || !(fds[0].revents & POLLIN)) return false;
    std::string error;
    if (!SwaybgTakeExit(&error)) return false;
    if (wallpaper::FaultIsNew("swaybg", error)) std::fprintf(stderr, "terralume: %s\n", error.c_str());
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// swaybg.

// SwaybgSet - a new swaybg showing the pictures (each on its output, or one
// on every output), and when it has stood for a second, the one before
// ended. False, with how it ended, when the new one does not stay.
bool SwaybgSet(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    std::vector<std::string> words = {"swaybg"};
    for (const Picture& p : *pictures) {
        if (pictures->size() > 1) {
            words.push_back("-o");
            words.push_back(p.target.monitors.at(0).name);
        }
        words.insert(words.end(), {"-i", p.path, "-m", "fill"});
    }
    // Its log (a line per output and picture, at every update) is not the
    // user's: how it ends, should it, is said instead.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = SpawnChild(words, &actions, error);
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) return false;
    const int pidfd = PidFd(pid);
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd >= 0 && poll(&p, 1, 1000) > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        close(pidfd);
        *error = "swaybg " + ExitText(status);
        return false;
    }
    EndChild(SwaybgPid, SwaybgPidFd);
    EndRecorded(pid);
    SwaybgPid = pid;
    SwaybgPidFd = pidfd;
    RecordSwaybg(pid);
    for (Picture& picture : *pictures) picture.taken = true;
    KeepCurrentPictures(*pictures);
    return true;
}

void SwaybgStop() {
    if (SwaybgPid > 0) RecordSwaybg(0);
    EndChild(SwaybgPid, SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
}


Events SwaybgEvents() { return Events{SwaybgPollFds, SwaybgDispatch}; }

}  // namespace desktop
