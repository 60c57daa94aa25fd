// sway_ipc.cpp - sway's IPC: its outputs as the wallpaper's monitors, their
// changes as events, and the commands its setter (setter_sway.cpp) sends.
//
// sway's IPC has no common library; its framing is small: "i3-ipc", the
// payload's length and the message's type (32 bits each, in the machine's
// order), then the JSON payload. One socket carries commands, another the
// subscribed events.
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ctime>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace desktop {

// The IPC's connections and what sway says on them (below).
void SwayClose();
bool SwayMonitors(std::vector<Monitor>* monitors, std::string* error);

namespace {

constexpr uint32_t IpcRunCommand = 0;
constexpr uint32_t IpcSubscribe = 2;
constexpr uint32_t IpcGetOutputs = 3;
constexpr char IpcMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr int IpcTimeoutSeconds = 5;

int CommandSocket = -1;
int EventSocket = -1;
bool OutputEvents = false;  // subscribed to output events (sway 1.8 on)
std::string OutputsSeen;    // the outputs' names and sizes at the last look

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

int64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads size bytes by the deadline (monotonic milliseconds): a sway that
// sends a byte at a time cannot hold the wallpaper longer than one limit.
bool ReadAll(int fd, void* data, size_t size, int64_t deadline) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) return false;
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool IpcSend(int fd, uint32_t type, const std::string& payload) {
    char header[14];
    std::memcpy(header, IpcMagic, 6);
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(header + 6, &length, 4);
    std::memcpy(header + 10, &type, 4);
    return WriteAll(fd, header, sizeof header) && WriteAll(fd, payload.data(), payload.size());
}

// One message, header and payload, within IpcTimeoutSeconds in all.
bool IpcReceive(int fd, uint32_t* type, std::string* payload) {
    const int64_t deadline = MonotonicMs() + IpcTimeoutSeconds * 1000;
    char header[14];
    if (!ReadAll(fd, header, sizeof header, deadline) || std::memcmp(header, IpcMagic, 6) != 0) return false;
    uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(type, header + 10, 4);
    if (length > (64u << 20)) return false;
    payload->resize(length);
    return ReadAll(fd, payload->data(), length, deadline);
}

// A request on the command socket and its reply.
bool IpcRequest(uint32_t type, const std::string& payload, std::string* reply) {
    uint32_t replyType = 0;
    return CommandSocket >= 0 && IpcSend(CommandSocket, type, payload) &&
           IpcReceive(CommandSocket, &replyType, reply) && replyType == type;
}

int ConnectUnix(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const timeval timeout = {IpcTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// The newest socket sway of this user has made in the runtime folder, for
// when the one SWAYSOCK named has gone with the sway that made it.
std::string FindSwaySocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && runtime[0] == '/' ? runtime : "/run/user/" + std::to_string(getuid());
    const std::string prefix = "sway-ipc." + std::to_string(getuid()) + ".";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::string();
    std::string best;
    time_t bestTime = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 5 ||
            name.compare(name.size() - 5, 5, ".sock") != 0) {
            continue;
        }
        struct stat info;
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != getuid()) continue;
        const long pid = std::atol(name.c_str() + prefix.size());
        if (pid <= 0 || kill(pid_t(pid), 0) != 0) continue;  // left by a sway that has ended
        if (best.empty() || info.st_mtime > bestTime) {
            best = path;
            bestTime = info.st_mtime;
        }
    }
    closedir(dir);
    return best;
}


}  // namespace

// ---------------------------------------------------------------------------
// sway.

// SwayOpen - connects to sway's IPC: SWAYSOCK, or when that socket is gone
// (sway restarted), the newest of this user's sway sockets; subscribes a
// second connection to output events.
bool SwayOpen(std::string* error) {
    if (CommandSocket >= 0) return true;
    const char* named = std::getenv("SWAYSOCK");
    std::string path = named ? named : "";
    CommandSocket = path.empty() ? -1 : ConnectUnix(path);
    if (CommandSocket < 0) {
        path = FindSwaySocket();
        CommandSocket = path.empty() ? -1 : ConnectUnix(path);
    }
    if (CommandSocket < 0) {
        *error = "cannot reach sway's IPC socket (SWAYSOCK " + (named ? std::string(named) : "unset") + ")";
        return false;
    }
    // Output events where sway has them; before sway 1.8, workspace events,
    // which come with an output added or removed, and then the outputs
    // are compared with those seen.
    std::string reply;
    uint32_t type = 0;
    for (const char* events : {"[\"output\"]", "[\"workspace\"]"}) {
        if (EventSocket >= 0) close(EventSocket);
        EventSocket = ConnectUnix(path);
        OutputEvents = events[2] == 'o';
        if (EventSocket >= 0 && IpcSend(EventSocket, IpcSubscribe, events) &&
            IpcReceive(EventSocket, &type, &reply) && reply.find("true") != std::string::npos) {
            return true;
        }
    }
    *error = "sway refused the subscription to its events";
    SwayClose();
    return false;
}

void SwayClose() {
    if (CommandSocket >= 0) close(CommandSocket);
    if (EventSocket >= 0) close(EventSocket);
    CommandSocket = EventSocket = -1;
}

int SwayFd() { return EventSocket; }

// SwayTakeEvents - one event from the subscribed socket: true for an output
// event; lost (and closed) when sway has gone.
bool SwayTakeEvents(bool* lost) {
    *lost = false;
    uint32_t type = 0;
    std::string payload;
    if (!IpcReceive(EventSocket, &type, &payload)) {
        SwayClose();
        *lost = true;
        return true;
    }
    if (OutputEvents) return type == 0x80000001u;  // the output event
    const std::string before = OutputsSeen;
    std::vector<Monitor> now;
    std::string error;
    return SwayMonitors(&now, &error) && OutputsSeen != before;
}

// SwayMonitors - sway's active outputs: name, place (logical) and the
// current mode's pixels, turned with the output's transform. False (error
// says what) when sway does not answer or its reply holds a value of the
// wrong type or out of range: no output of such a reply is used.
bool SwayMonitors(std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    std::string reply;
    if (!IpcRequest(IpcGetOutputs, "", &reply)) {
        *error = "sway does not answer on its IPC socket";
        return false;
    }
    if (!ParseSwayOutputs(reply, monitors, error)) {
        monitors->clear();
        return false;
    }
    OutputsSeen.clear();
    for (const Monitor& m : *monitors) {
        OutputsSeen += m.name + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + "+" +
                       std::to_string(m.x) + "+" + std::to_string(m.y) + ";";
    }
    return true;
}

namespace {

void SwayPollFds(std::vector<pollfd>* fds, int*) {
    if (EventSocket >= 0) fds->push_back({EventSocket, POLLIN, 0});
}

bool SwayDispatch(const pollfd* fds, size_t count, bool* lost) {
    *lost = false;
    if (count == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    return SwayTakeEvents(lost);
}

bool SwayReading(MonitorReading* reading, std::string* error) {
    reading->why.clear();
    if (!SwayMonitors(&reading->monitors, error)) return false;
    if (reading->monitors.empty()) {
        *error = "sway has no active output";
        return false;
    }
    return true;
}

const MonitorSource Source = {"sway", SwayOpen, SwayClose, SwayReading, {SwayPollFds, SwayDispatch}};

}  // namespace

const MonitorSource* SwaySource() { return &Source; }

// SwayCommand - a command line for sway and its reply: false (error says
// why) when sway does not answer.
bool SwayCommand(const std::string& command, std::string* reply, std::string* error) {
    if (!IpcRequest(IpcRunCommand, command, reply)) {
        *error = "sway does not answer on its IPC socket";
        return false;
    }
    return true;
}

}  // namespace desktop
