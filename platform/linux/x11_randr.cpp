// x11_randr.cpp - the monitors of an X display: RandR's monitors of the
// default screen (the outputs' names as aliases), their changes as events,
// and the watching connection that the root window's setter (setter_x11.cpp)
// and the desktops that keep an X display beside their own (GNOME and KDE on
// X11) share.
#include "platform/linux/wallpaper.h"
#include "platform/linux/x11_display.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace desktop {

namespace {

Display* Connection = nullptr;   // the watching connection
std::string ConnectionName;      // its display's name
int RandrEventBase = 0;
bool ConnectionLost = false;

// An X server that goes away must not end the program: the desktop may
// come back, and the loop opens a new connection then.
void OnIoErrorExit(Display*, void*) { ConnectionLost = true; }
int OnError(Display*, XErrorEvent*) { return 0; }
int OnIoError(Display*) { ConnectionLost = true; return 0; }

// X11TakeEvents - reads what the server sent; true when the screen or its
// monitors changed, lost when the connection has gone (then closed).
bool X11TakeEvents(bool* lost) {
    *lost = false;
    if (Connection == nullptr) return false;
    bool changed = false;
    while (!ConnectionLost && XPending(Connection) > 0) {
        XEvent event;
        XNextEvent(Connection, &event);
        XRRUpdateConfiguration(&event);
        const int kind = event.type - RandrEventBase;
        if (kind == RRScreenChangeNotify || kind == RRNotify || event.type == ConfigureNotify) changed = true;
    }
    if (ConnectionLost) {
        X11Close();
        *lost = true;
        return true;
    }
    return changed;
}

void X11PollFds(std::vector<pollfd>* fds, int*) {
    if (Connection) fds->push_back({ConnectionNumber(Connection), POLLIN, 0});
}

bool X11Dispatch(const pollfd* fds, size_t count, bool* lost) {
    *lost = false;
    if (count == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
    return X11TakeEvents(lost);
}

bool X11SourceOpen(std::string* error) { return X11Open(error); }

bool X11Reading(MonitorReading* reading, std::string* error) {
    reading->why.clear();
    return X11Monitors(&reading->monitors, error);
}

const MonitorSource Source = {"x11", X11SourceOpen, X11Close, X11Reading, {X11PollFds, X11Dispatch}};

}  // namespace


// X11Open - the watching connection to the X display of DISPLAY, with
// RandR's screen, output and CRTC changes and the root window's
// configuration selected.
bool X11Open(std::string* error) {
    if (Connection) return true;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display == '\0') display = nullptr;
    ConnectionLost = false;
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
    Connection = OpenX11Display(display ? display : "", error);
    if (Connection == nullptr) return false;
    ConnectionName = DisplayString(Connection);
    XSetIOErrorExitHandler(Connection, OnIoErrorExit, nullptr);
    int errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(Connection, &RandrEventBase, &errorBase) ||
        !XRRQueryVersion(Connection, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        *error = "the X server has no RandR 1.5 (monitors)";
        XCloseDisplay(Connection);
        Connection = nullptr;
        return false;
    }
    XRRSelectInput(Connection, DefaultRootWindow(Connection),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // A monitor set or deleted (xrandr --setmonitor) comes with no RandR
    // event, only a ConfigureNotify of the root window.
    XSelectInput(Connection, DefaultRootWindow(Connection), StructureNotifyMask);
    XFlush(Connection);
    return true;
}

void X11Close() {
    // A lost connection is closed too: with the exit handler returning,
    // Xlib marks the display dead and XCloseDisplay frees it and its socket
    // without speaking to the server (a server restarted again and again
    // would otherwise leave a socket and a display structure each time).
    if (Connection) XCloseDisplay(Connection);
    Connection = nullptr;
}

// X11DisplayName - the open connection's display, for the setter's
// connection of its own; null when none is open.
const char* X11DisplayName() { return Connection ? ConnectionName.c_str() : nullptr; }

// X11Monitors - the RandR monitors of the default screen, in pixels, each
// named as RandR names it, with its outputs' names as aliases; the whole
// screen as one monitor when none is defined.
bool X11Monitors(std::vector<Monitor>* monitors, std::string* error) {
    monitors->clear();
    if (Connection == nullptr) {
        *error = "no X display";
        return false;
    }
    ::Window root = DefaultRootWindow(Connection);
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(Connection, root, True, &count);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(Connection, root);
    for (int i = 0; info != nullptr && i < count; ++i) {
        if (info[i].width <= 0 || info[i].height <= 0) continue;
        Monitor m;
        char* name = XGetAtomName(Connection, info[i].name);
        m.name = name ? name : "monitor" + std::to_string(i);
        if (name) XFree(name);
        m.x = info[i].x;
        m.y = info[i].y;
        m.width = info[i].width;
        m.height = info[i].height;
        for (int o = 0; resources != nullptr && o < info[i].noutput; ++o) {
            XRROutputInfo* output = XRRGetOutputInfo(Connection, resources, info[i].outputs[o]);
            if (output) {
                m.aliases.emplace_back(output->name, size_t(output->nameLen));
                XRRFreeOutputInfo(output);
            }
        }
        monitors->push_back(m);
    }
    if (resources) XRRFreeScreenResources(resources);
    if (info) XRRFreeMonitors(info);
    if (monitors->empty()) {
        Monitor m;
        m.name = "screen";
        m.width = DisplayWidth(Connection, DefaultScreen(Connection));
        m.height = DisplayHeight(Connection, DefaultScreen(Connection));
        monitors->push_back(m);
    }
    if (ConnectionLost) {
        *error = "lost the connection to the X display";
        return false;
    }
    return true;
}

const MonitorSource* X11Source() { return &Source; }

Events X11Events() { return Source.events; }

}  // namespace desktop
