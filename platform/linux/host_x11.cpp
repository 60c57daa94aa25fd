// host_x11.cpp - the saver window on an X display: a window of its own, the
// window XScreenSaver gives a full-screen hack (--root, XSCREENSAVER_WINDOW),
// or a preview window (--window-id).
//
// One loop for all of them. The saver window is a software window whose
// procedure is ScreenSaverProc; the loop sends it WM_CREATE, WM_ERASEBKGND,
// WM_SIZE when the X window changes size, the WM_TIMER of each timer the
// procedure set as it falls due, and WM_DESTROY at the end, and copies what
// changed in its pixels to the X window (XShmPutImage, or XPutImage where
// MIT-SHM is missing or refused).
//
// It waits in poll() on the X connection and on a pipe that the signal
// handler writes to, so SIGTERM and SIGINT end it at once and cleanly. In
// someone else's window it never acts on input: the XScreenSaver daemon owns
// the keyboard and the mouse. It ends when that window is destroyed.
#include "platform/linux/clouds.h"
#include "platform/linux/hosts.h"
#include "platform/linux/x11_display.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "display/display.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace {

constexpr int OwnWindowWidth = 1280;
constexpr int OwnWindowHeight = 720;
constexpr int PointerMoveLimit = 4;  // pixels, horizontal plus vertical

// ---------------------------------------------------------------------------
// Errors and signals.

bool TargetGone = false;    // the window we draw into no longer exists
bool Attaching = false;     // an XShmAttach is being tried
bool AttachFailed = false;  // ... and the server refused it
int SignalPipe[2] = {-1, -1};
volatile sig_atomic_t StopAsked = 0;  // a stop signal arrived (the pipe wakes the poll)

int OnXError(Display*, XErrorEvent* event) {
    if (Attaching) {
        AttachFailed = true;
    } else if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        // The loop talks to one window only: it has gone.
        TargetGone = true;
    }
    return 0;
}

int OnXIoError(Display*) {
    static const char message[] = "terralume: lost the connection to the display\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(1);
}

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    StopAsked = 1;  // seen between events too, should the queue never run dry
    (void)!write(SignalPipe[1], &byte, 1);
    errno = saved;
}

bool InstallSignalPipe() {
    if (pipe(SignalPipe) != 0) return false;
    for (int fd : SignalPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// The picture on the X side: an XImage of the window's visual, shared with
// the server where it can be, and the conversion of the 0x00RRGGBB pixels.

struct Presenter {
    Display* display;
    ::Window target;
    GC gc;
    Screen* screen;       // the target's
    Visual* visual;
    int depth;
    Colormap colormap;
    bool shmAvailable;

    XImage* image;
    XShmSegmentInfo shm;
    bool shared;          // image lives in shared memory
    int width, height;

    bool direct;          // 32-bit pixels laid out as ours: rows are copied
    uint32_t opaque;      // bits outside the colour masks (alpha), set in each pixel
    bool trueColour;      // else a colour cube below
    int shift[3], bits[3];               // red, green, blue in the pixel
    unsigned long cube[6 * 6 * 6];       // non-true-colour visuals
};

int LowestBit(unsigned long mask) {
    int n = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++n;
    }
    return n;
}

int BitCount(unsigned long mask) {
    int n = 0;
    for (; mask != 0; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
}

void PrepareColours(Presenter* p) {
    p->trueColour = p->visual->c_class == TrueColor || p->visual->c_class == DirectColor;
    if (p->trueColour) {
        const unsigned long masks[3] = {p->visual->red_mask, p->visual->green_mask,
                                        p->visual->blue_mask};
        for (int c = 0; c < 3; ++c) {
            p->shift[c] = LowestBit(masks[c]);
            p->bits[c] = BitCount(masks[c]);
        }
        // A 32-bit visual keeps alpha in the other bits: opaque, or a
        // compositor would show the saver through.
        p->opaque = p->depth == 32 ? ~static_cast<uint32_t>(masks[0] | masks[1] | masks[2]) : 0;
        return;
    }
    // Palette and grey visuals: a 6 x 6 x 6 cube of the nearest colours the
    // window's colour map gives; its screen's black or white where it gives
    // none.
    const unsigned long black = BlackPixelOfScreen(p->screen);
    const unsigned long white = WhitePixelOfScreen(p->screen);
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                XColor colour;
                colour.red = static_cast<unsigned short>(r * 13107);
                colour.green = static_cast<unsigned short>(g * 13107);
                colour.blue = static_cast<unsigned short>(b * 13107);
                colour.flags = DoRed | DoGreen | DoBlue;
                unsigned long pixel = (r * 3 + g * 6 + b) >= 15 ? white : black;
                if (XAllocColor(p->display, p->colormap, &colour)) pixel = colour.pixel;
                p->cube[(r * 6 + g) * 6 + b] = pixel;
            }
        }
    }
}

unsigned long ChannelBits(unsigned value, int bits, int shift) {
    const unsigned long v = bits <= 8 ? value >> (8 - bits) : static_cast<unsigned long>(value)
                                                                  << (bits - 8);
    return v << shift;
}

unsigned long XPixelOf(const Presenter* p, uint32_t rgb) {
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (p->trueColour) {
        return ChannelBits(r, p->bits[0], p->shift[0]) | ChannelBits(g, p->bits[1], p->shift[1]) |
               ChannelBits(b, p->bits[2], p->shift[2]) | p->opaque;
    }
    return p->cube[((r * 5 + 127) / 255 * 6 + (g * 5 + 127) / 255) * 6 + (b * 5 + 127) / 255];
}

void ReleaseImage(Presenter* p) {
    if (p->image == nullptr) return;
    if (p->shared) {
        XShmDetach(p->display, &p->shm);
        XSync(p->display, False);
        XDestroyImage(p->image);
        shmdt(p->shm.shmaddr);
    } else {
        XDestroyImage(p->image);  // frees the data too
    }
    p->image = nullptr;
    p->shared = false;
    p->width = p->height = 0;
}

XImage* CreateSharedImage(Presenter* p, int width, int height) {
    XImage* image = XShmCreateImage(p->display, p->visual, static_cast<unsigned>(p->depth),
                                    ZPixmap, nullptr, &p->shm, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (image == nullptr) return nullptr;
    p->shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height,
                          IPC_CREAT | 0600);
    if (p->shm.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    p->shm.shmaddr = static_cast<char*>(shmat(p->shm.shmid, nullptr, 0));
    if (p->shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(p->shm.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = p->shm.shmaddr;
    p->shm.readOnly = False;
    // A remote or sandboxed server refuses the segment: then XPutImage.
    Attaching = true;
    AttachFailed = false;
    const bool attached = XShmAttach(p->display, &p->shm) != 0;
    XSync(p->display, False);
    Attaching = false;
    // Marked for removal now: it goes when both sides have let go, even if
    // this process dies.
    shmctl(p->shm.shmid, IPC_RMID, nullptr);
    if (!attached || AttachFailed) {
        XDestroyImage(image);
        shmdt(p->shm.shmaddr);
        return nullptr;
    }
    return image;
}

void CreateImage(Presenter* p, int width, int height) {
    ReleaseImage(p);
    if (width <= 0 || height <= 0) return;
    XImage* image = nullptr;
    if (p->shmAvailable) {
        image = CreateSharedImage(p, width, height);
        if (image == nullptr) p->shmAvailable = false;
        p->shared = image != nullptr;
    }
    if (image == nullptr) {
        image = XCreateImage(p->display, p->visual, static_cast<unsigned>(p->depth), ZPixmap, 0,
                             nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height),
                             32, 0);
        if (image == nullptr) return;
        image->data = static_cast<char*>(
            std::calloc(static_cast<size_t>(image->bytes_per_line) * height, 1));
        if (image->data == nullptr) {
            XDestroyImage(image);
            return;
        }
    }
    // Our pixels are written in this machine's byte order; Xlib swaps them
    // for a server of the other order (only an unshared image can meet one).
    const uint32_t probe = 1;
    const int native = *reinterpret_cast<const uint8_t*>(&probe) == 1 ? LSBFirst : MSBFirst;
    if (!p->shared) image->byte_order = native;
    p->direct = p->trueColour && image->bits_per_pixel == 32 && image->byte_order == native &&
                p->visual->red_mask == 0xFF0000 && p->visual->green_mask == 0xFF00 &&
                p->visual->blue_mask == 0xFF;
    p->image = image;
    p->width = width;
    p->height = height;
}

// Copies rect of the software window to the X window.
void Present(Presenter* p, plat::Window window, plat::Rect rect) {
    if (p->image == nullptr || TargetGone) return;
    const portable::Framebuffer frame = portable::WindowPixels(window);
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > p->width) rect.right = p->width;
    if (rect.bottom > p->height) rect.bottom = p->height;
    if (rect.right > frame.width) rect.right = frame.width;
    if (rect.bottom > frame.height) rect.bottom = frame.height;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return;

    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* source = frame.pixels + static_cast<size_t>(y) * frame.stride;
        char* row = p->image->data + static_cast<size_t>(y) * p->image->bytes_per_line;
        if (p->direct && p->opaque == 0) {
            std::memcpy(row + static_cast<size_t>(rect.left) * 4, source + rect.left,
                        static_cast<size_t>(w) * 4);
        } else if (p->direct) {
            uint32_t* target = reinterpret_cast<uint32_t*>(row) + rect.left;
            for (int x = 0; x < w; ++x) target[x] = source[rect.left + x] | p->opaque;
        } else {
            for (int x = rect.left; x < rect.right; ++x) {
                XPutPixel(p->image, x, y, XPixelOf(p, source[x]));
            }
        }
    }
    if (p->shared) {
        XShmPutImage(p->display, p->target, p->gc, p->image, rect.left, rect.top, rect.left,
                     rect.top, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
        // The server reads the segment later: wait until it has, before the
        // next change is copied into it.
        XSync(p->display, False);
    } else {
        XPutImage(p->display, p->target, p->gc, p->image, rect.left, rect.top, rect.left, rect.top,
                  static_cast<unsigned>(w), static_cast<unsigned>(h));
        XFlush(p->display);
    }
}

void PresentDamage(Presenter* p, plat::Window window) {
    plat::Rect damage;
    if (portable::TakeDamage(window, &damage)) Present(p, window, damage);
}

void PresentAll(Presenter* p, plat::Window window) {
    plat::Rect damage;
    portable::TakeDamage(window, &damage);  // all of it goes now
    Present(p, window, plat::Rect{0, 0, p->width, p->height});
}

// The colour depth the saver is told: 32, 8, 4 or 1 bits, as portable has.
// The screen's depth decides it; --colours 16 or 1 (and --mono, which is
// --colours 1) lower it to the coastline map, never raise it.
int DisplayDepthFor(int xDepth, int colours) {
    const int screen = xDepth <= 1 ? 1 : xDepth < 8 ? 4 : xDepth < 15 ? 8 : 32;
    const int asked = colours == 1 ? 1 : colours == 16 ? 4 : 32;
    return screen < asked ? screen : asked;
}

void Erase(plat::Window window) {
    plat::Surface surface = plat::GetDC(window);
    portable::SendMessage(window, plat::WM_ERASEBKGND, reinterpret_cast<uintptr_t>(surface), 0);
    plat::ReleaseDC(window, surface);
}

// The window of our own, on the display's default screen (OpenX11Display has
// made sure it exists).
::Window CreateOwnWindow(Display* display, bool fullscreen, Atom deleteWindow) {
    const int screen = DefaultScreen(display);
    const unsigned width = fullscreen ? static_cast<unsigned>(DisplayWidth(display, screen))
                                      : OwnWindowWidth;
    const unsigned height = fullscreen ? static_cast<unsigned>(DisplayHeight(display, screen))
                                       : OwnWindowHeight;
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask | ExposureMask |
                            (fullscreen ? PointerMotionMask : 0);
    const ::Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                      &attributes);
    XStoreName(display, window, "Terralume");
    XClassHint hint;
    char name[] = "terralume", className[] = "Terralume";
    hint.res_name = name;
    hint.res_class = className;
    XSetClassHint(display, window, &hint);
    Atom protocols[1] = {deleteWindow};
    XSetWMProtocols(display, window, protocols, 1);
    if (fullscreen) {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
        // The cursor is hidden over the full-screen saver.
        static const char empty[1] = {0};
        const Pixmap blank = XCreateBitmapFromData(display, window, empty, 1, 1);
        XColor black;
        std::memset(&black, 0, sizeof black);
        const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
        XDefineCursor(display, window, cursor);
        XFreePixmap(display, blank);
    }
    XMapRaised(display, window);
    return window;
}

// ---------------------------------------------------------------------------
// The session: the X window drawn into, the saver window, and what the loop
// keeps between events.

struct Session {
    Display* display;
    ::Window target;          // the X window drawn into
    bool own;                 // a window of our own (input ends it)
    bool fullscreen;          // ... over the whole screen (pointer moves end it)
    Atom protocolsAtom, deleteAtom;
    Presenter presenter;
    plat::Window window;      // the saver window
    int width, height;        // its client area, as the X window's size
    bool quit;                // input or the window manager ended the own window
    bool haveFirstPointer;    // firstX, firstY hold the first pointer position
    int firstX, firstY;
    bool haveExposed;         // exposed holds the union of an Expose series
    plat::Rect exposed;
    bool resizePending;       // a ConfigureNotify's size waits in pendingWidth, pendingHeight
    int pendingWidth, pendingHeight;
};

void HandleExpose(Session* s, const XExposeEvent& expose) {
    if (!s->haveExposed) {
        s->exposed = {expose.x, expose.y, expose.x, expose.y};
        s->haveExposed = true;
    }
    if (expose.x < s->exposed.left) s->exposed.left = expose.x;
    if (expose.y < s->exposed.top) s->exposed.top = expose.y;
    if (expose.x + expose.width > s->exposed.right) s->exposed.right = expose.x + expose.width;
    if (expose.y + expose.height > s->exposed.bottom) s->exposed.bottom = expose.y + expose.height;
    if (expose.count == 0) {
        Present(&s->presenter, s->window, s->exposed);
        s->haveExposed = false;
    }
}

// A new size reaches the saver window as WM_SIZE, as the system sends it:
// the window procedure drops what it cached for the old size and lays out
// afresh at the next tick. The host's own picture is made anew at the size.
// The whole window is presented in any case: the Expose events that came
// while the size waited were set aside.
void ApplyResize(Session* s, int width, int height) {
    s->resizePending = false;
    s->haveExposed = false;
    if (width != s->width || height != s->height) {
        s->width = width;
        s->height = height;
        portable::ResizeSoftwareWindow(s->window, width, height);
        const intptr_t size = static_cast<intptr_t>(
            (static_cast<uint32_t>(height) & 0xFFFF) << 16 | (static_cast<uint32_t>(width) & 0xFFFF));
        portable::SendMessage(s->window, plat::WM_SIZE, 0 /* SIZE_RESTORED */, size);
        CreateImage(&s->presenter, width, height);
        Erase(s->window);
    }
    PresentAll(&s->presenter, s->window);
}

// A ConfigureNotify only notes the size: a burst of them (a window dragged
// to a new size, a resize storm) is applied once, at its last size, when
// the queue has run dry.
void HandleResize(Session* s, int width, int height) {
    s->resizePending = true;
    s->pendingWidth = width < 0 ? 0 : width;
    s->pendingHeight = height < 0 ? 0 : height;
}

void HandlePointerMove(Session* s, const XMotionEvent& motion) {
    if (!s->fullscreen) return;
    if (!s->haveFirstPointer) {
        s->firstX = motion.x_root;
        s->firstY = motion.y_root;
        s->haveFirstPointer = true;
    } else if (std::abs(motion.x_root - s->firstX) + std::abs(motion.y_root - s->firstY) >
               PointerMoveLimit) {
        s->quit = true;
    }
}

// One X event. Only the target window's own events count; input ends only
// a window of our own.
void HandleEvent(Session* s, const XEvent& event) {
    switch (event.type) {
    case Expose:
        // While a new size waits, its whole picture is presented anyway.
        if (event.xexpose.window == s->target && !s->resizePending) {
            HandleExpose(s, event.xexpose);
        }
        break;
    case ConfigureNotify:
        if (event.xconfigure.window == s->target) {
            HandleResize(s, event.xconfigure.width, event.xconfigure.height);
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == s->target) TargetGone = true;
        break;
    case KeyPress:
    case ButtonPress:
        if (s->own) s->quit = true;
        break;
    case MotionNotify:
        HandlePointerMove(s, event.xmotion);
        break;
    case ClientMessage:
        if (s->own && event.xclient.message_type == s->protocolsAtom &&
            static_cast<Atom>(event.xclient.data.l[0]) == s->deleteAtom) {
            s->quit = true;
        }
        break;
    default:
        break;
    }
}

bool Ending(const Session* s) { return s->quit || TargetGone || StopAsked; }

// The events that are queued, the last new size among them, then the
// saver's timers that are due and the pixels they changed, then a wait in
// poll() for the X connection, the signal pipe or the next timer; until the
// session ends.
void RunEventLoop(Session* s) {
    const int connection = ConnectionNumber(s->display);
    while (!Ending(s)) {
        while (!Ending(s) && XPending(s->display) > 0) {
            XEvent event;
            XNextEvent(s->display, &event);
            HandleEvent(s, event);
        }
        if (Ending(s)) break;
        if (s->resizePending) {
            ApplyResize(s, s->pendingWidth, s->pendingHeight);
            continue;  // what came in meanwhile first
        }

        if (portable::MillisecondsToNextTimer(s->window) == 0) {
            portable::DispatchDueTimers(s->window);
        }
        PresentDamage(&s->presenter, s->window);
        if (TargetGone) break;
        if (XPending(s->display) > 0) continue;

        pollfd waits[2] = {{connection, POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
        const int ready = poll(waits, 2, portable::MillisecondsToNextTimer(s->window));
        if (ready < 0 && errno != EINTR) break;
        if (waits[1].revents & POLLIN) {
            // The pipe only wakes the poll; StopAsked ends the loop.
            char drain[16];
            while (read(SignalPipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (waits[0].revents & (POLLHUP | POLLERR)) {
            // Xlib reports the lost connection through OnXIoError.
            XPending(s->display);
        }
    }
}

// The X window to draw into and the presenter for its visual. False, with
// the display closed and a message written, when that window does not exist
// or its attributes cannot be used.
bool OpenTarget(Session* s, const options::CommandLine& line, XWindowAttributes* attributes) {
    s->own = line.mode == options::ModeDefault || line.mode == options::ModeWindow;
    s->fullscreen = s->own && line.fullscreen;
    s->protocolsAtom = XInternAtom(s->display, "WM_PROTOCOLS", False);
    s->deleteAtom = XInternAtom(s->display, "WM_DELETE_WINDOW", False);
    if (s->own) {
        s->target = CreateOwnWindow(s->display, s->fullscreen, s->deleteAtom);
    } else if (line.haveWindowId) {
        s->target = static_cast<::Window>(line.windowId);
    } else {
        s->target = DefaultRootWindow(s->display);
    }
    TargetGone = false;
    std::memset(attributes, 0, sizeof *attributes);
    if (!XGetWindowAttributes(s->display, s->target, attributes) || TargetGone) {
        std::fprintf(stderr, "terralume: there is no window 0x%lx on the display\n",
                     static_cast<unsigned long>(s->target));
        XCloseDisplay(s->display);
        return false;
    }
    // A visual or screen that Xlib does not know comes back as null.
    if (attributes->visual == nullptr || attributes->screen == nullptr ||
        attributes->depth < 1 || attributes->depth > 32 || attributes->width < 0 ||
        attributes->height < 0 || HeightOfScreen(attributes->screen) <= 0) {
        std::fprintf(stderr, "terralume: window 0x%lx has a visual or screen that cannot be used\n",
                     static_cast<unsigned long>(s->target));
        XCloseDisplay(s->display);
        return false;
    }
    if (!s->own) XSelectInput(s->display, s->target, StructureNotifyMask | ExposureMask);

    Presenter* p = &s->presenter;
    p->display = s->display;
    p->target = s->target;
    p->screen = attributes->screen;
    p->visual = attributes->visual;
    p->depth = attributes->depth;
    p->colormap = attributes->colormap != None ? attributes->colormap
                                               : DefaultColormapOfScreen(attributes->screen);
    p->gc = XCreateGC(s->display, s->target, 0, nullptr);
    p->shmAvailable = XShmQueryExtension(s->display) != 0;
    PrepareColours(p);
    return true;
}

}  // namespace

namespace hosts {

// RunX11Host - the saver window on an X display until it ends.
//
// Given:
//    line  mode ModeDefault or ModeWindow (a window of its own, over the
//          screen with fullscreen), ModeRoot (windowId when haveWindowId,
//          else the root window) or ModeWindowId (the preview in windowId);
//          mono or colours; display
//    map   the options the saver window draws with
//
// Returned (function value):
//          the exit status: 0 after SIGTERM, SIGINT or SIGHUP, when the
//          window is destroyed, or (own window) closed by input or the
//          window manager; 1 when the display cannot be opened, names a
//          screen it does not have, or is lost; 2 when the window to draw
//          into does not exist or cannot be used
int RunX11Host(const options::CommandLine& line, const MapOptions& map) {
    // The pictures of the window's size (the saver window's pixels, the
    // XImage's where it is not shared) are made anew at every resize. With
    // a fixed threshold glibc maps each on its own and gives it back when it
    // is freed; its sliding threshold would move them into the heap, which
    // a resize storm then leaves grown for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    // The signals first: a SIGTERM that comes while the window is being set
    // up still ends the saver cleanly, at the first turn of the loop.
    if (!InstallSignalPipe()) {
        std::fprintf(stderr, "terralume: cannot make a pipe: %s\n", std::strerror(errno));
        return 1;
    }
    const char* variable = std::getenv("DISPLAY");
    const std::string name = !line.display.empty() ? line.display : variable ? variable : "";
    if (name.empty()) {
        std::fprintf(stderr, "terralume: no display: DISPLAY is not set (or give --display)\n");
        return 1;
    }
    std::string why;
    Display* display = desktop::OpenX11Display(name, &why);
    if (display == nullptr) {
        std::fprintf(stderr, "terralume: %s\n", why.c_str());
        return 1;
    }
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXIoError);

    Session session;
    std::memset(&session, 0, sizeof session);
    Session* s = &session;
    s->display = display;
    XWindowAttributes attributes;
    if (!OpenTarget(s, line, &attributes)) return 2;

    // The saver window, told the display's depth and the screen's height
    // before it is created: they decide the drawing mode and the font.
    const int depth = DisplayDepthFor(attributes.depth, line.colours);
    portable::SetDisplayDepth(depth);
    // Options the screen cannot show (the realistic style on 256 colours)
    // cost a line each; the saver runs on.
    for (const std::string& note : options::NotApplied(line, depth)) {
        std::fprintf(stderr, "terralume: %s\n", note.c_str());
    }
    portable::SetFontSize(0, HeightOfScreen(attributes.screen));
    plat::PreviewMode = line.mode == options::ModeWindowId ? 1 : 0;
    s->width = attributes.width;
    s->height = attributes.height;
    s->window = portable::CreateSoftwareWindow(s->width, s->height, ScreenSaverProc);
    plat::SaverWindow = s->window;
    CreateImage(&s->presenter, s->width, s->height);
    if (map.clouds && map.style == MapStyle::Realistic) {
        // The cached map and, when due, a newer one, from a thread of its
        // own. The saver never waits for the network. Its map is at most
        // half the screen wide: the size fetched serves that.
        StartSaverClouds(CloudsSource(line, WidthOfScreen(attributes.screen) / 2));
    }
    plat::CreateStruct create{};
    create.lpCreateParams = const_cast<MapOptions*>(&map);
    portable::SendMessage(s->window, plat::WM_CREATE, 0, reinterpret_cast<intptr_t>(&create));
    Erase(s->window);
    PresentAll(&s->presenter, s->window);

    RunEventLoop(s);
    StopCloudFetch();

    portable::SendMessage(s->window, plat::WM_DESTROY, 0, 0);
    portable::DestroySoftwareWindow(s->window);
    plat::SaverWindow = nullptr;
    ReleaseImage(&s->presenter);
    XFreeGC(display, s->presenter.gc);
    if (s->own && !TargetGone) XDestroyWindow(display, s->target);
    XCloseDisplay(display);
    return 0;
}

}  // namespace hosts
