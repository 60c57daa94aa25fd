// setter_x11.cpp - the wallpaper of a plain X11 session: the root window's
// background pixmap.
//
// The pixmap is made on a connection of its own whose resources the server
// keeps after it closes (RetainPermanent), and named in the root window's
// _XROOTPMAP_ID and ESETROOT_PMAP_ID, as other root setters do: terminals and
// compositors read it there, and the next setter frees it by killing that
// client (XKillClient on the pixmap), which this file also does to the one
// before. The pictures come as pixels, one per RandR monitor, each at its
// monitor's place.
#include "platform/linux/wallpaper.h"
#include "platform/linux/x11_display.h"

#include <algorithm>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktop {

namespace {

// An X server that goes away mid-update must not end the program.
void OnIoErrorExit(Display*, void*) {}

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

// X11SetRoot - the pictures composed into one pixmap of the root window's
// size (black where no monitor is), made the root window's background and
// named in _XROOTPMAP_ID and ESETROOT_PMAP_ID; the pixmap set before by
// this or another setter that follows the same convention is freed.
bool X11SetRoot(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    const char* name = X11DisplayName();
    if (name == nullptr) {
        *error = "no X display";
        return false;
    }
    // A connection of its own, whose pixmap outlives it.
    Display* display = OpenX11Display(name, error);
    if (display == nullptr) return false;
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
    for (const Picture& p : *pictures) {
        const int w = p.target.width, h = p.target.height;
        if (p.surface.pixels == nullptr || w <= 0 || h <= 0 || p.target.monitors.empty()) continue;
        const int left = p.target.monitors[0].x, top0 = p.target.monitors[0].y;
        const int band = std::max(1, std::min(h, (1 << 20) / w));
        XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(w),
                                     unsigned(band), 32, 0);
        if (image == nullptr) continue;
        std::vector<char> bytes(size_t(image->bytes_per_line) * size_t(band));
        image->data = bytes.data();
        for (int top = 0; top < h; top += band) {
            const int rows = std::min(band, h - top);
            for (int y = 0; y < rows; ++y) {
                const uint32_t* in = p.surface.pixels + size_t(top + y) * size_t(p.surface.stride);
                if (direct && image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
                    std::memcpy(image->data + size_t(y) * size_t(image->bytes_per_line), in, size_t(w) * 4);
                } else {
                    for (int x = 0; x < w; ++x) XPutPixel(image, x, y, VisualPixel(visual, in[x]));
                }
            }
            XPutImage(display, pixmap, gc, image, 0, 0, left, top0 + top, unsigned(w), unsigned(rows));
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
    for (Picture& p : *pictures) p.taken = true;
    return true;
}

}  // namespace desktop
