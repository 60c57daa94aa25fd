// child_process.cpp - the programs the wallpaper runs (a --setter command,
// systemctl): argument vectors, never a shell, waited for with a limit.
#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace desktop {

// RunChild - a program run and waited for.
//
// Given:
//    words      the program (searched for in PATH) and its arguments
//    timeoutMs  the longest wait; then it is killed
//    quiet      its standard output and error go to /dev/null
//
// Returned (function value):
//               its exit status, or -1 when it could not run (error says
//               why), was ended for taking too long, or died of a signal
//
// Notes:
//    1. Its standard input is /dev/null.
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
