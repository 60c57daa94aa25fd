// wayland_outputs.cpp - the monitors of a Wayland compositor that has no
// interface of its own for them (the wlroots compositors other than sway):
// the wl_output globals with their current modes, names and scales, through
// libwayland-client, and their coming and going as events.
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wayland-client.h>

namespace desktop {

// The connection and its outputs (below).
void WaylandClose();

namespace {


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

namespace {

void WaylandPollFds(std::vector<pollfd>* fds, int*) {
    const int fd = WaylandFd();
    if (fd >= 0) fds->push_back({fd, POLLIN, 0});
}

bool WaylandDispatch(const pollfd* fds, size_t count, bool* lost) {
    *lost = false;
    if (count == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    return WaylandTakeEvents(lost);
}

bool WaylandReading(MonitorReading* reading, std::string* error) {
    reading->why.clear();
    if (!WaylandMonitors(&reading->monitors, error)) return false;
    if (reading->monitors.empty()) {
        *error = "the compositor has no active output";
        return false;
    }
    return true;
}

const MonitorSource Source = {"wayland", WaylandOpen, WaylandClose, WaylandReading,
                              {WaylandPollFds, WaylandDispatch}};

}  // namespace

const MonitorSource* WaylandSource() { return &Source; }

}  // namespace desktop
