// setter_swaybg.cpp - the wallpaper on the wlroots compositors other than
// sway: a swaybg of our own, started with the new picture (the largest
// output's, shown on every output), the one before ended once the new one
// stands; its end, should it die, comes as an event.
#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

void EndChild(pid_t pid, int pidfd) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&p, 1, 2000) <= 0) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "swaybg", nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        *error = std::string("cannot run swaybg: ") + std::strerror(failed);
        return false;
    }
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
    SwaybgPid = pid;
    SwaybgPidFd = pidfd;
    for (Picture& picture : *pictures) picture.taken = true;
    return true;
}

void SwaybgStop() {
    EndChild(SwaybgPid, SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
}


Events SwaybgEvents() { return Events{SwaybgPollFds, SwaybgDispatch}; }

}  // namespace desktop
