// fake_sway.cpp - the sway IPC socket of fake_sway.h: "i3-ipc", the
// payload's length and type (32 bits each, the machine's order), the JSON.
#include "fake_sway.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fake {

namespace {

std::thread Server;
std::atomic<bool> Stopping{false};
int Listener = -1;
SwayReplies Replies;
std::mutex CommandsLock;
std::string Commands;

bool ReadFull(int fd, char* data, size_t size) {
    while (size > 0) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 200) == 0) {
            if (Stopping) return false;
            continue;
        }
        const ssize_t n = read(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void Reply(int fd, uint32_t type, const std::string& payload, bool trickle = false) {
    std::string message = "i3-ipc";
    const uint32_t length = uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    if (!trickle || Replies.trickleMs <= 0) {
        (void)!send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        return;
    }
    for (char c : message) {
        if (Stopping || send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        for (int waited = 0; waited < Replies.trickleMs && !Stopping; waited += 50) usleep(50000);
    }
}

void Serve(int fd) {
    for (;;) {
        char header[14];
        if (!ReadFull(fd, header, sizeof header)) break;
        uint32_t length = 0, type = 0;
        std::memcpy(&length, header + 6, 4);
        std::memcpy(&type, header + 10, 4);
        std::string payload(length, '\0');
        if (length > 0 && !ReadFull(fd, payload.data(), length)) break;
        if (type == 0) {
            {
                std::lock_guard<std::mutex> hold(CommandsLock);
                Commands += payload + "\n";
            }
            Reply(fd, type, Replies.command);
        } else if (type == 2) {
            Reply(fd, type, "{\"success\":true}");
        } else if (type == 3) {
            Reply(fd, type, Replies.outputs, true);
        } else {
            Reply(fd, type, "{}");
        }
    }
    close(fd);
}

void Accept() {
    std::vector<std::thread> clients;
    while (!Stopping) {
        pollfd p = {Listener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        const int fd = accept(Listener, nullptr, nullptr);
        if (fd >= 0) clients.emplace_back(Serve, fd);
    }
    for (std::thread& t : clients) t.join();
}

}  // namespace

bool FakeSwayStart(const std::string& path, const SwayReplies& replies) {
    Replies = replies;
    Commands.clear();
    Stopping = false;
    unlink(path.c_str());
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(Listener, 8) != 0) {
        return false;
    }
    Server = std::thread(Accept);
    return true;
}

void FakeSwayStop() {
    Stopping = true;
    if (Server.joinable()) Server.join();
    if (Listener >= 0) close(Listener);
    Listener = -1;
}

std::string FakeSwayCommands() {
    std::lock_guard<std::mutex> hold(CommandsLock);
    return Commands;
}

}  // namespace fake
