// wallpaper_sway.cpp - the wallpaper on sway and the other wlroots
// compositors: sway's IPC (its outputs, their changes, `output NAME bg FILE
// fill`), a swaybg of our own, and the Wayland outputs through
// libwayland-client.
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

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <wayland-client.h>

extern char** environ;

namespace wallpaper {

namespace {

// ---------------------------------------------------------------------------
// sway's IPC.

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

bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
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

bool IpcReceive(int fd, uint32_t* type, std::string* payload) {
    char header[14];
    if (!ReadAll(fd, header, sizeof header) || std::memcmp(header, IpcMagic, 6) != 0) return false;
    uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(type, header + 10, 4);
    if (length > (64u << 20)) return false;
    payload->resize(length);
    return ReadAll(fd, payload->data(), length);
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

// A file name that sway takes as it stands: sway expands a background's
// path as a shell word, so nothing in it may mean anything to a shell.
bool PlainPath(const std::string& path) {
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
        if (!plain) return false;
    }
    return !path.empty();
}

// ---------------------------------------------------------------------------
// swaybg.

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

// ---------------------------------------------------------------------------
// Wayland outputs.

struct Output {
    uint32_t id;
    wl_output* proxy;
    std::string name;
    int width, height;   // the current mode, pixels
    int transform;
    int scale;
};

wl_display* WaylandConnection = nullptr;
wl_registry* Registry = nullptr;
std::vector<Output> Outputs;
bool OutputsChanged = false;

Output* OutputOf(wl_output* proxy) {
    for (Output& o : Outputs) {
        if (o.proxy == proxy) return &o;
    }
    return nullptr;
}

void OnGeometry(void*, wl_output* proxy, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t transform) {
    if (Output* o = OutputOf(proxy)) o->transform = transform;
}
void OnMode(void*, wl_output* proxy, uint32_t flags, int32_t width, int32_t height, int32_t) {
    Output* o = OutputOf(proxy);
    if (o && (flags & WL_OUTPUT_MODE_CURRENT)) {
        o->width = width;
        o->height = height;
    }
}
void OnDone(void*, wl_output*) { OutputsChanged = true; }
void OnScale(void*, wl_output* proxy, int32_t factor) {
    if (Output* o = OutputOf(proxy)) o->scale = factor;
}
void OnName(void*, wl_output* proxy, const char* name) {
    if (Output* o = OutputOf(proxy)) o->name = name;
}
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener OutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnName, OnDescription};

void OnGlobal(void*, wl_registry* registry, uint32_t id, const char* interface, uint32_t version) {
    if (std::strcmp(interface, wl_output_interface.name) != 0) return;
    const uint32_t bound = std::min<uint32_t>(version, 4);
    auto* proxy = static_cast<wl_output*>(wl_registry_bind(registry, id, &wl_output_interface, bound));
    Outputs.push_back({id, proxy, "", 0, 0, 0, 1});
    wl_output_add_listener(proxy, &OutputListener, nullptr);
    OutputsChanged = true;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t id) {
    for (size_t i = 0; i < Outputs.size(); ++i) {
        if (Outputs[i].id != id) continue;
        wl_output_destroy(Outputs[i].proxy);
        Outputs.erase(Outputs.begin() + long(i));
        OutputsChanged = true;
        return;
    }
}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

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
// current mode's pixels, turned with the output's transform.
bool SwayMonitors(std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    std::string reply;
    if (!IpcRequest(IpcGetOutputs, "", &reply)) {
        *error = "sway does not answer on its IPC socket";
        return false;
    }
    const nlohmann::json outputs = nlohmann::json::parse(reply, nullptr, false);
    if (!outputs.is_array()) {
        *error = "sway's outputs are not a JSON array";
        return false;
    }
    for (const nlohmann::json& o : outputs) {
        if (!o.is_object() || !o.value("active", false) || !o.contains("name")) continue;
        Monitor m;
        m.name = o["name"].is_string() ? o["name"].get<std::string>() : "";
        const nlohmann::json rect = o.value("rect", nlohmann::json::object());
        const nlohmann::json mode = o.value("current_mode", nlohmann::json::object());
        m.x = rect.value("x", 0);
        m.y = rect.value("y", 0);
        m.scale = o.value("scale", 1.0);
        m.width = mode.value("width", 0);
        m.height = mode.value("height", 0);
        const std::string transform = o.value("transform", "normal");
        if (transform.find("90") != std::string::npos || transform.find("270") != std::string::npos) {
            std::swap(m.width, m.height);
        }
        if (m.width <= 0 || m.height <= 0) {
            m.width = int(rect.value("width", 0) * m.scale + 0.5);
            m.height = int(rect.value("height", 0) * m.scale + 0.5);
        }
        if (!m.name.empty() && m.width > 0 && m.height > 0) monitors->push_back(m);
    }
    OutputsSeen.clear();
    for (const Monitor& m : *monitors) {
        OutputsSeen += m.name + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + "+" +
                       std::to_string(m.x) + "+" + std::to_string(m.y) + ";";
    }
    return true;
}

// SwaySet - `output "NAME" bg "FILE" fill` for each picture, in one command
// line; false when sway refuses any of them.
bool SwaySet(const std::vector<Picture>& pictures, std::string* error) {
    std::string command;
    for (const Picture& p : pictures) {
        if (!PlainPath(p.path)) {
            *error = "the picture's path " + p.path + " has characters sway would expand";
            return false;
        }
        if (p.monitor.name.find_first_of("\"\\;,") != std::string::npos) continue;
        if (!command.empty()) command += ";";
        command += "output \"" + p.monitor.name + "\" bg \"" + p.path + "\" fill";
    }
    std::string reply;
    if (!IpcRequest(IpcRunCommand, command, &reply)) {
        *error = "sway does not answer on its IPC socket";
        return false;
    }
    const nlohmann::json results = nlohmann::json::parse(reply, nullptr, false);
    if (!results.is_array()) {
        *error = "sway's answer is not a JSON array";
        return false;
    }
    for (const nlohmann::json& r : results) {
        if (!r.is_object() || !r.value("success", false)) {
            *error = "sway refused the background: " +
                     (r.is_object() ? r.value("error", std::string("no reason given")) : "no reason given");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Wayland.

// WaylandOpen - the compositor of WAYLAND_DISPLAY, and its outputs.
bool WaylandOpen(std::string* error) {
    if (WaylandConnection) return true;
    WaylandConnection = wl_display_connect(nullptr);
    if (WaylandConnection == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        *error = std::string("cannot connect to the Wayland compositor ") + (name ? name : "(WAYLAND_DISPLAY unset)");
        return false;
    }
    Registry = wl_display_get_registry(WaylandConnection);
    wl_registry_add_listener(Registry, &RegistryListener, nullptr);
    // The globals, then each output's properties.
    if (wl_display_roundtrip(WaylandConnection) < 0 || wl_display_roundtrip(WaylandConnection) < 0) {
        *error = "the Wayland compositor broke the connection";
        WaylandClose();
        return false;
    }
    return true;
}

void WaylandClose() {
    for (Output& o : Outputs) wl_output_destroy(o.proxy);
    Outputs.clear();
    if (Registry) wl_registry_destroy(Registry);
    Registry = nullptr;
    if (WaylandConnection) wl_display_disconnect(WaylandConnection);
    WaylandConnection = nullptr;
}

int WaylandFd() {
    if (WaylandConnection == nullptr) return -1;
    wl_display_flush(WaylandConnection);
    return wl_display_get_fd(WaylandConnection);
}

bool WaylandTakeEvents(bool* lost) {
    *lost = false;
    OutputsChanged = false;
    if (WaylandConnection == nullptr) return false;
    if (wl_display_dispatch(WaylandConnection) < 0) {
        WaylandClose();
        *lost = true;
        return true;
    }
    return OutputsChanged;
}

// WaylandMonitors - the outputs with their current modes (pixels), turned
// with their transforms; named by the compositor where it names them.
bool WaylandMonitors(std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    if (WaylandConnection == nullptr) {
        *error = "no Wayland compositor";
        return false;
    }
    int index = 0;
    for (const Output& o : Outputs) {
        Monitor m;
        m.name = o.name.empty() ? "output" + std::to_string(index) : o.name;
        m.width = o.width;
        m.height = o.height;
        m.scale = o.scale;
        if (o.transform & 1) std::swap(m.width, m.height);  // 90 and 270, flipped or not
        ++index;
        if (m.width > 0 && m.height > 0) monitors->push_back(m);
    }
    return true;
}

// ---------------------------------------------------------------------------
// swaybg.

// SwaybgSet - a new swaybg showing the pictures (each on its output, or one
// on every output), and when it has stood for a second, the one before
// ended. False, with how it ended, when the new one does not stay.
bool SwaybgSet(const std::vector<Picture>& pictures, std::string* error) {
    std::vector<std::string> words = {"swaybg"};
    for (const Picture& p : pictures) {
        if (pictures.size() > 1) {
            words.push_back("-o");
            words.push_back(p.monitor.name);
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
    return true;
}

int SwaybgFd() { return SwaybgPidFd; }

bool SwaybgTakeExit(std::string* error) {
    int status = 0;
    if (SwaybgPid <= 0 || waitpid(SwaybgPid, &status, WNOHANG) != SwaybgPid) return false;
    close(SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
    *error = "swaybg " + ExitText(status);
    return true;
}

void SwaybgStop() {
    EndChild(SwaybgPid, SwaybgPidFd);
    SwaybgPid = SwaybgPidFd = -1;
}

}  // namespace wallpaper
