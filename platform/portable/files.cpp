// files.cpp - every file the program writes, written one way: a picture, the
// settings file, ~/.xscreensaver; and where the user's files go: the XDG
// base folders, made as needed.
//
// A regular file, or one that does not exist yet, is written to a temporary
// file beside it and renamed over it once all of it is written, so a reader
// sees the old file or the new one, never a part; the new file keeps the old
// one's mode (and its owner, where that may be given). A symbolic link is
// followed: its target is replaced, beside the target, and the link stays.
// "-" is standard output. An existing character device or FIFO is written
// through, in place; a FIFO that no program reads, a socket, a block device
// or a folder is refused. Nothing that is not a regular file is ever
// replaced.
//
// A stop signal (SIGTERM, SIGINT, SIGHUP, SIGPIPE) that comes while a
// temporary file exists removes that file; the process then ends as the
// signal's default action would end it. The handlers are installed only for
// signals whose action is the default, so an ignored SIGHUP (nohup) stays
// ignored and a host's own handlers are left alone.
#include "platform/portable/portable.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
constexpr int MaxLinkHops = 40;  // as the kernel's own limit (ELOOP)

// The temporary files now being written, for the signal handler, which may
// read nothing but static memory: each slot holds a path while `used`.
struct PendingSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
PendingSlot Pending[4];
bool HandlersInstalled = false;

void OnStopSignal(int signal) {
    for (PendingSlot& slot : Pending) {
        if (slot.used) unlink(slot.path);
    }
    // The default action, now: the process ends with the signal's status.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}

// The stop signals blocked (into saved) or restored (from saved), so a slot
// is taken or given back whole.
void BlockStopSignals(sigset_t* saved) {
    sigset_t block;
    sigemptyset(&block);
    for (int signal : StopSignals) sigaddset(&block, signal);
    sigprocmask(SIG_BLOCK, &block, saved);
}

void RestoreSignalMask(const sigset_t* saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

void InstallHandlers() {
    if (HandlersInstalled) return;
    HandlersInstalled = true;
    for (int signal : StopSignals) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int other : StopSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

// Takes a free slot for a temporary file's path; -1 when none is free or
// the path does not fit. Called with the stop signals blocked.
int TakeSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(sizeof Pending / sizeof Pending[0]); ++i) {
        if (Pending[i].used) continue;
        std::memcpy(Pending[i].path, path.c_str(), path.size() + 1);
        Pending[i].used = 1;
        return i;
    }
    return -1;
}

// Gives back the slot of a write's temporary file, removing the file first
// when asked.
void ReleaseSlot(portable::OutputFile* file, bool remove) {
    sigset_t saved;
    BlockStopSignals(&saved);
    if (file->slot >= 0) {
        if (remove) unlink(Pending[file->slot].path);
        Pending[file->slot].used = 0;
        file->slot = -1;
    }
    RestoreSignalMask(&saved);
    file->temporary.clear();
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names once its symbolic links are followed (the last part
// only: folders on the way resolve by themselves); a link that leads
// nowhere gives the file it would make. False with errno on a loop.
bool FollowLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return true;
        }
        std::vector<char> text(static_cast<size_t>(PATH_MAX) + 1);
        const ssize_t n = readlink(current.c_str(), text.data(), PATH_MAX);
        if (n < 0) return false;
        const std::string link(text.data(), static_cast<size_t>(n));
        current = link[0] == '/' ? link : Folder(current) + link;
    }
    errno = ELOOP;
    return false;
}

// What kind of file stops a write, for the refusal; null when it is none.
const char* Refusal(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISBLK(mode)) return "it is a block device";
    if (!S_ISREG(mode) && !S_ISCHR(mode) && !S_ISFIFO(mode)) return "it is not a regular file";
    return nullptr;
}

// Opens a character device or FIFO to be written in place. A FIFO that no
// program reads is refused rather than waited for.
bool OpenThrough(const char* path, mode_t mode, portable::OutputFile* file, std::string* why) {
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = (errno == ENXIO && S_ISFIFO(mode)) ? "it is a FIFO that no program reads"
                                                  : std::strerror(errno);
        return false;
    }
    // Writes wait for the reader from here on, as a shell's would.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->fd = fd;
    file->through = true;
    return true;
}

// The temporary file ".NAME.XXXXXX" beside file->target, made anew
// (mkostemp: O_EXCL, so never through a link), with the mode of the file
// it replaces (existing, and its owner where this process may set it) or
// 0666 less the umask for a new one (existing null).
bool OpenTemporary(const struct stat* existing, portable::OutputFile* file, std::string* why) {
    const size_t slash = file->target.rfind('/');
    const std::string base = slash == std::string::npos ? file->target
                                                         : file->target.substr(slash + 1);
    std::string temporary = Folder(file->target) + "." + base + ".XXXXXX";

    sigset_t saved;
    BlockStopSignals(&saved);
    InstallHandlers();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    const int openError = errno;
    int slot = -1;
    if (fd >= 0) {
        slot = TakeSlot(temporary);
        if (slot < 0) {
            unlink(temporary.c_str());
            close(fd);
        }
    }
    RestoreSignalMask(&saved);
    if (fd < 0 || slot < 0) {
        *why = std::strerror(fd < 0 ? openError : ENAMETOOLONG);
        return false;
    }

    mode_t mode;
    if (existing != nullptr) {
        // The old owner where this process may give it (root, or a group
        // of its own); first, since a change of owner clears the set-id bits.
        (void)!fchown(fd, existing->st_uid, existing->st_gid);
        mode = existing->st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    file->fd = fd;
    file->temporary = temporary;
    file->slot = slot;
    return true;
}

}  // namespace

namespace portable {

// OpenOutputFile - starts writing a file the safe way.
//
// Given:
//    path  the file; "-" for standard output
//
// Returned (function value):
//          false when the file cannot be written, and nothing is then made
//          or changed
//
// Returned:
//    file  the file being written: through (in place) or to a temporary
//          file beside its target
//    why   when false, the reason, as the system words it ("Permission
//          denied") or as the kind of file ("it is a socket")
//
// Notes:
//    1. Standard output is refused when it is a terminal: a picture there
//       is noise.
//    2. The temporary file is ".NAME.XXXXXX" beside the target, with the
//       target's mode (and owner, where this process may set it), or with
//       0666 less the umask for a new file.
//    3. CommitOutputFile ends the write; DiscardOutputFile abandons it.
bool OpenOutputFile(const char* path, OutputFile* file, std::string* why) {
    *file = OutputFile{};
    if (std::strcmp(path, "-") == 0) {
        if (isatty(1)) {
            *why = "it is a terminal";
            return false;
        }
        file->fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (file->fd < 0) {
            *why = std::strerror(errno);
            return false;
        }
        file->through = true;
        file->target = "-";
        return true;
    }

    struct stat existing;
    const bool exists = stat(path, &existing) == 0;
    if (!exists && errno != ENOENT) {
        *why = std::strerror(errno);
        return false;
    }
    if (exists) {
        if (const char* refusal = Refusal(existing.st_mode)) {
            *why = refusal;
            return false;
        }
        if (!S_ISREG(existing.st_mode)) {
            file->target = path;
            return OpenThrough(path, existing.st_mode, file, why);
        }
    }
    if (!FollowLinks(path, &file->target)) {
        *why = std::strerror(errno);
        return false;
    }
    return OpenTemporary(exists ? &existing : nullptr, file, why);
}

// OpenOwnOutputFile - starts writing one of the program's own files (the
// wallpaper's pictures in its cache) the safe way for a folder of its own.
//
// Given:
//    path  the file
//
// Returned (function value):
//          false (why says so) when path is a folder or the temporary file
//          cannot be made; nothing is then made or changed
//
// Notes:
//    1. Unlike OpenOutputFile, nothing at path is followed or written
//       through: a link, FIFO or device planted there is replaced by the
//       rename, never written into, and the file is new (0666 less the
//       umask), taking nothing of what was there.
bool OpenOwnOutputFile(const char* path, OutputFile* file, std::string* why) {
    *file = OutputFile{};
    struct stat existing;
    if (lstat(path, &existing) == 0 && S_ISDIR(existing.st_mode)) {
        *why = std::strerror(EISDIR);
        return false;
    }
    file->target = path;
    return OpenTemporary(nullptr, file, why);
}

// WriteOutputFile - writes bytes to a file being written.
//
// Given:
//    file  from OpenOutputFile
//    data  size bytes
//
// Returned (function value):
//          false once a write has failed (file->error holds its errno);
//          later writes then do nothing
bool WriteOutputFile(OutputFile* file, const void* data, size_t size) {
    if (file->error != 0) return false;
    if (file->fd < 0) {
        file->error = EBADF;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(file->fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file->error = n < 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// CommitOutputFile - ends a write: the temporary file flushed to the disk
// and renamed over its target, or the file written through closed.
//
// Given:
//    file  from OpenOutputFile
//
// Returned (function value):
//          false when a write, the flush, the close or the rename failed; a
//          temporary file is then removed and the target left as it was
//
// Returned:
//    why   when false, the system's reason
bool CommitOutputFile(OutputFile* file, std::string* why) {
    int error = file->error;
    if (file->fd >= 0) {
        if (error == 0 && !file->through && fsync(file->fd) != 0) error = errno;
        if (close(file->fd) != 0 && error == 0 && errno != EINTR) error = errno;
        file->fd = -1;
    }
    if (error == 0 && !file->temporary.empty() &&
        rename(file->temporary.c_str(), file->target.c_str()) != 0) {
        error = errno;
    }
    ReleaseSlot(file, error != 0);
    if (error != 0) {
        *why = std::strerror(error);
        return false;
    }
    return true;
}

// DiscardOutputFile - abandons a write: the file closed and its temporary
// file, if any, removed. What was written through stays written.
void DiscardOutputFile(OutputFile* file) {
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    ReleaseSlot(file, true);
}

// WriteWholeFile - a whole text written to a file, the safe way.
//
// Given:
//    path  the file, as for OpenOutputFile
//    text  its new contents
//
// Returned (function value):
//          false when it could not be written; a replaced file is then as
//          it was
//
// Returned:
//    why   when false, the reason, as for OpenOutputFile
bool WriteWholeFile(const char* path, const std::string& text, std::string* why) {
    OutputFile file;
    if (!OpenOutputFile(path, &file, why)) return false;
    WriteOutputFile(&file, text.data(), text.size());
    return CommitOutputFile(&file, why);
}

// HomeFolder - the user's home folder.
//
// Returned (function value):
//    HOME when it is an absolute path, else the user's entry in the password
//    database when that is one; empty when neither is
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') return user->pw_dir;
    return std::string();
}

// UserFolder - one of the user's base folders, by the XDG rules.
//
// Given:
//    variable  XDG_CONFIG_HOME, XDG_CACHE_HOME or another of its kind
//    underHome the folder's place in the home folder, such as ".config"
//
// Returned (function value):
//              the variable's value when it is an absolute path, else
//              underHome in the home folder (HomeFolder); empty when
//              neither gives an absolute path
//
// Notes:
//    1. A relative path is ignored, as the XDG base directory rules say of
//       their variables: it would name a folder under whatever the working
//       folder happens to be.
//    2. Every folder of the user's the program uses comes from here, so the
//       settings, render's picture and the wallpaper's agree on the home.
std::string UserFolder(const char* variable, const char* underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return home + "/" + underHome;
}

// MakeFolders - a folder and the folders above it, made where missing.
//
// Given:
//    path  the folder, an absolute path
//
// Returned (function value):
//          true when path is a folder now; false, with errno set, when a
//          part cannot be made or path names something that is not a
//          folder (ENOTDIR)
//
// Notes:
//    1. What it makes has mode 700 (before the umask): the user's own
//       folders, as the XDG rules ask of them. Folders that exist are left
//       as they are.
bool MakeFolders(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace portable
