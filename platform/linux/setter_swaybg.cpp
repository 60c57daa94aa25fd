// setter_swaybg.cpp - the wallpaper on the wlroots compositors other than
// sway: a swaybg of our own, started with the new picture (the largest
// output's, shown on every output), the one before ended once the new one
// stands; its end, should it die, comes as an event. The swaybg that
// stays after a --once is named in the runtime folder, so the next update
// (another --once, or the service) ends it rather than stack another.
#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

// The file naming the swaybg that shows the wallpaper now:
// XDG_RUNTIME_DIR/terralume-swaybg.pid; empty without a runtime folder.
std::string PidFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? std::string(runtime) + "/terralume-swaybg.pid" : std::string();
}

// Whether pid is a swaybg of this user showing a picture of ours (its
// arguments name the wallpaper's folder): a pid the file names may since
// have gone to another process.
bool IsOurSwaybg(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st;
    if (stat(proc.c_str(), &st) != 0 || st.st_uid != getuid()) return false;
    std::ifstream comm(proc + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "swaybg") return false;
    std::ifstream cmdline(proc + "/cmdline");
    std::stringstream words;
    words << cmdline.rdbuf();
    return words.str().find("/terralume/wallpaper/") != std::string::npos;
}

// Ends the swaybg an earlier run left (not this process's own child), and
// names the new one in the file (written whole, then renamed over it).
void ReplaceNamedSwaybg(pid_t now) {
    const std::string file = PidFile();
    if (file.empty()) return;
    std::ifstream in(file);
    long old = 0;
    if (in >> old && old > 1 && pid_t(old) != now && pid_t(old) != SwaybgPid && IsOurSwaybg(pid_t(old))) {
        kill(pid_t(old), SIGTERM);
    }
    in.close();
    if (now <= 0) {
        unlink(file.c_str());
        return;
    }
    const std::string temporary = file + ".new";
    std::ofstream out(temporary, std::ios::trunc);
    out << now << "\n";
    out.close();
    if (!out || rename(temporary.c_str(), file.c_str()) != 0) unlink(temporary.c_str());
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
    // Its log (a line per output and picture, at every update) is not the
    // user's: how it ends, should it, is said instead.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, "swaybg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        *error = std::string("cannot run swaybg: ") + std::strerror(failed);
        return false;
    }
    const int pidfd = PidFd(pid);
    pollfd ended = {pidfd, POLLIN, 0};
    if (pidfd >= 0 && poll(&ended, 1, 1000) > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        close(pidfd);
        *error = "swaybg " + ExitText(status);
        return false;
    }
    EndChild(SwaybgPid, SwaybgPidFd);
    SwaybgPid = pid;
    SwaybgPidFd = pidfd;
    ReplaceNamedSwaybg(pid);
    for (Picture& picture : *pictures) picture.taken = true;
    KeepCurrentPictures(*pictures);
    return true;
}

void SwaybgStop() {
    if (SwaybgPid > 0) ReplaceNamedSwaybg(-1);
    EndChild(SwaybgPid, SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
}


Events SwaybgEvents() { return Events{SwaybgPollFds, SwaybgDispatch}; }

}  // namespace desktop
