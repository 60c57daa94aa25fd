// child_process.cpp - the programs the wallpaper runs (a --setter command,
// systemctl, swaybg): argument vectors, never a shell, each in a process
// group of its own with the default signal state, waited for with a limit
// and ended as a group.
#include "platform/linux/wallpaper.h"
#include "platform/linux/options.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace desktop {

namespace {

constexpr size_t OutputKeptBytes = 4096;  // of a child's output, per run, for the log
constexpr int StopGraceMs = 1000;         // a stopped child's group: SIGTERM, then SIGKILL after this

int StopFd = -1;  // readable once the program is to stop (the service's signalfd)

int64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The signals a child gets back at their defaults: those the service
// blocks for its signalfd or ignores (SIGPIPE), and the other common ones.
void DefaultSignals(sigset_t* set) {
    sigemptyset(set);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(set, signal);
    }
}

// Ends a child's process group: SIGTERM, and SIGKILL to what is left after
// StopGraceMs; the child itself reaped.
void EndGroup(pid_t pid, int pidfd) {
    kill(-pid, SIGTERM);
    pollfd p = {pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&p, 1, StopGraceMs) <= 0) kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);  // grandchildren still in the group
}

}  // namespace

// SpawnChild - a program started as the wallpaper's children are: the
// default signal mask and dispositions (none of the service's blocked or
// ignored signals), in a process group of its own, whose id is its pid.
//
// Given:
//    words    the program (searched for in PATH) and its arguments
//    actions  its descriptors' file actions, or null
//
// Returned (function value):
//             its pid, or -1 (error says why)
pid_t SpawnChild(const std::vector<std::string>& words, const posix_spawn_file_actions_t* actions,
                 std::string* error) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    DefaultSignals(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        *error = "cannot run " + words[0] + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}

// WatchStops - the descriptor that becomes readable when the program is to
// stop (the service's signalfd); a child waited for then is ended at once.
// -1: none.
void WatchStops(int fd) { StopFd = fd; }

// RunChild - a program run and waited for.
//
// Given:
//    words      the program (searched for in PATH) and its arguments
//    timeoutMs  the longest wait; then its process group is killed
//    quiet      its standard output and error go to /dev/null
//
// Returned (function value):
//               its exit status, or -1 when it could not run (error says
//               why), was ended for taking too long or for the program's
//               stop, or died of a signal
//
// Notes:
//    1. Its standard input is /dev/null. Unless quiet, what it writes to
//       standard output and error comes through a pipe: the first
//       OutputKeptBytes go to this program's standard error (the service's
//       log), the rest is read and dropped, and a line says how much.
//    2. It runs as SpawnChild starts it, in a group of its own. A stop
//       (WatchStops) while it runs ends that group, SIGTERM then SIGKILL,
//       as does the timeout; what it left running after a normal end stays.
int RunChild(const std::vector<std::string>& words, int timeoutMs, bool quiet, std::string* error) {
    int output[2] = {-1, -1};
    if (!quiet && pipe2(output, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    }
    const pid_t pid = SpawnChild(words, &actions, error);
    posix_spawn_file_actions_destroy(&actions);
    if (output[1] >= 0) close(output[1]);
    if (pid < 0) {
        if (output[0] >= 0) close(output[0]);
        return -1;
    }
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    const int64_t deadline = NowMs() + timeoutMs;
    std::string kept;
    size_t dropped = 0;
    bool ended = false, late = false, stopped = false;
    while (!ended) {
        pollfd waits[3] = {{pidfd, POLLIN, 0}, {output[0], POLLIN, 0}, {StopFd, POLLIN, 0}};
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            late = true;
            break;
        }
        // Without a pidfd (an old kernel) the wait looks again every 100 ms.
        const int polled = poll(waits, 3, pidfd >= 0 ? int(left) : int(std::min<int64_t>(left, 100)));
        if (polled < 0 && errno != EINTR) break;
        if (waits[2].revents & POLLIN) {
            stopped = true;
            break;
        }
        if (waits[1].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n > 0) {
                const size_t room = OutputKeptBytes - std::min(OutputKeptBytes, kept.size());
                kept.append(buffer, std::min(room, size_t(n)));
                dropped += size_t(n) - std::min(room, size_t(n));
            } else {
                close(output[0]);  // its end (or every writer's)
                output[0] = -1;
            }
        }
        ended = pidfd >= 0 ? (waits[0].revents & POLLIN) != 0 : waitpid(pid, nullptr, WNOHANG | WNOWAIT) == pid;
    }
    if (output[0] >= 0) {
        // What is waiting in the pipe now; a grandchild holding it open is
        // not waited for.
        fcntl(output[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
            const size_t room = OutputKeptBytes - std::min(OutputKeptBytes, kept.size());
            kept.append(buffer, std::min(room, size_t(n)));
            dropped += size_t(n) - std::min(room, size_t(n));
        }
        close(output[0]);
    }
    if (!kept.empty()) {
        std::fwrite(kept.data(), 1, kept.size(), stderr);
        if (kept.back() != '\n') std::fputc('\n', stderr);
    }
    if (dropped > 0) {
        std::fprintf(stderr, "terralume: %s: %zu more bytes of its output dropped\n",
                     options::Printable(words[0].c_str()).c_str(), dropped);
    }
    if (late || stopped) {
        EndGroup(pid, pidfd);
        if (pidfd >= 0) close(pidfd);
        *error = stopped ? words[0] + " was ended: the wallpaper is stopping"
                         : words[0] + " took longer than " + std::to_string(timeoutMs / 1000) + " s and was ended";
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

}  // namespace desktop
