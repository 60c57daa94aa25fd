// wallpaper_x11.cpp - the wallpaper on X11: the RandR monitors, their
// changes as events, and the root window's background pixmap.
//
// The pixmap is made on a connection of its own whose resources the server
// keeps after it closes (RetainPermanent), and named in the root window's
// _XROOTPMAP_ID and ESETROOT_PMAP_ID, as other root setters do: terminals and
// compositors read it there, and the next setter frees it by killing that
// client (XKillClient on the pixmap), which this file also does to the one
// before.
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace wallpaper {

namespace {

Display* Connection = nullptr;   // the watching connection
int RandrEventBase = 0;
bool ConnectionLost = false;

// An X server that goes away must not end the program: the desktop may
// come back, and the loop opens a new connection then.
void OnIoErrorExit(Display*, void*) { ConnectionLost = true; }
int OnError(Display*, XErrorEvent*) { return 0; }
int OnIoError(Display*) { ConnectionLost = true; return 0; }

int LowestBit(unsigned long mask) {
    int n = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// The pixel of the root visual for a 0x00RRGGBB colour.
unsigned long VisualPixel(const Visual* visual, uint32_t rgb) {
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    const unsigned channels[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    unsigned long pixel = 0;
    for (int c = 0; c < 3; ++c) {
        const int shift = LowestBit(masks[c]);
        const unsigned long top = masks[c] >> shift;
        pixel |= ((channels[c] * top + 127) / 255) << shift;
    }
    return pixel;
}

Pixmap WindowPixmap(Display* display, ::Window root, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = None;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1 && data != nullptr) {
        pixmap = *reinterpret_cast<Pixmap*>(data);
    }
    if (data) XFree(data);
    return pixmap;
}

}  // namespace

// X11Open - the watching connection to the X display, with RandR's screen,
// output and CRTC changes and the root window's configuration selected.
bool X11Open(const char* display, std::string* error) {
    if (Connection) return true;
    ConnectionLost = false;
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
    Connection = XOpenDisplay(display);
    if (Connection == nullptr) {
        *error = std::string("cannot open the X display ") + (display ? display : "(DISPLAY unset)");
        return false;
    }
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
    // After a lost connection Xlib's state is not to be trusted: the
    // structure is left behind rather than freed through it.
    if (Connection && !ConnectionLost) XCloseDisplay(Connection);
    Connection = nullptr;
}

int X11Fd() { return Connection ? ConnectionNumber(Connection) : -1; }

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

// X11SetRoot - the pictures composed into one pixmap of the root window's
// size (black where no monitor is), made the root window's background and
// named in _XROOTPMAP_ID and ESETROOT_PMAP_ID; the pixmap set before by
// this or another setter that follows the same convention is freed.
bool X11SetRoot(const std::vector<Picture>& pictures, std::string* error) {
    if (Connection == nullptr) {
        *error = "no X display";
        return false;
    }
    // A connection of its own, whose pixmap outlives it.
    Display* display = XOpenDisplay(DisplayString(Connection));
    if (display == nullptr) {
        *error = "cannot open a second connection to the X display";
        return false;
    }
    XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
    const int screen = DefaultScreen(display);
    ::Window root = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class != TrueColor || depth < 15) {
        XCloseDisplay(display);
        *error = "the root window's visual is not true colour";
        return false;
    }
    const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    Pixmap pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height), unsigned(depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XFillRectangle(display, pixmap, gc, 0, 0, unsigned(width), unsigned(height));

    // Each picture in bands of rows, converted to the visual's pixels.
    const bool direct = depth == 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                        visual->blue_mask == 0xFF;
    for (const Picture& p : pictures) {
        const int w = p.monitor.width, h = p.monitor.height;
        if (p.pixels == nullptr || w <= 0 || h <= 0) continue;
        const int band = std::max(1, std::min(h, (1 << 20) / w));
        XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w),
                                     unsigned(band), 32, 0);
        if (image == nullptr) continue;
        std::vector<char> bytes(size_t(image->bytes_per_line) * size_t(band));
        image->data = bytes.data();
        for (int top = 0; top < h; top += band) {
            const int rows = std::min(band, h - top);
            for (int y = 0; y < rows; ++y) {
                const uint32_t* in = p.pixels + size_t(top + y) * size_t(p.stride);
                if (direct && image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
                    std::memcpy(image->data + size_t(y) * size_t(image->bytes_per_line), in, size_t(w) * 4);
                } else {
                    for (int x = 0; x < w; ++x) XPutPixel(image, x, y, VisualPixel(visual, in[x]));
                }
            }
            XPutImage(display, pixmap, gc, image, 0, 0, p.monitor.x, p.monitor.y + top, unsigned(w),
                      unsigned(rows));
        }
        image->data = nullptr;
        XDestroyImage(image);
    }
    XFreeGC(display, gc);

    const Atom rootId = XInternAtom(display, "_XROOTPMAP_ID", False);
    const Atom setrootId = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    XGrabServer(display);
    const Pixmap oldRoot = WindowPixmap(display, root, rootId);
    const Pixmap oldSetroot = WindowPixmap(display, root, setrootId);
    // The pixmap before, when a setter left it retained for the root: its
    // client is killed, which frees it (and nothing else of anyone's).
    if (oldRoot != None && oldRoot == oldSetroot) XKillClient(display, oldRoot);
    XChangeProperty(display, root, rootId, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XChangeProperty(display, root, setrootId, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XUngrabServer(display);
    XSetCloseDownMode(display, RetainPermanent);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace wallpaper
