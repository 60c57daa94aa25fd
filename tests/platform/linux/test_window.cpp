// test_window - X windows for the host tests.
//
//   test_window W H [X Y]  maps a W x H window at X, Y (default 0, 0) filled with magenta (a colour
//                          the saver never draws), prints its id as 0x...,
//                          and keeps it until it is sent SIGTERM; then it
//                          exits and the window goes with its connection
//   test_window --delete ID  asks window ID to close as a window manager
//                          does (WM_PROTOCOLS / WM_DELETE_WINDOW)
//   test_window --storm ID N  resizes window ID N times, as fast as the
//                          server takes it, through sizes from 40 x 30 to
//                          about twice its own, and back to its own size at
//                          the end; exits once the server has done the last
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>

#include <X11/Xlib.h>

namespace {

volatile sig_atomic_t Stop = 0;

void OnSignal(int) { Stop = 1; }

int SendDelete(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

// N resizes of window, each size another, the last its own size again.
int ResizeStorm(Display* display, Window window, int count) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return 1;
    const int width = attributes.width, height = attributes.height;
    for (int i = 0; i < count - 1; ++i) {
        const unsigned w = static_cast<unsigned>(40 + (i * 37) % (2 * width));
        const unsigned h = static_cast<unsigned>(30 + (i * 23) % (2 * height));
        XResizeWindow(display, window, w, h);
        if (i % 50 == 49) XSync(display, False);  // bounded by the server, not the buffer
    }
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "test_window: no display\n");
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--delete") == 0) {
        const int status = SendDelete(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
        XCloseDisplay(display);
        return status;
    }
    if (argc == 4 && std::strcmp(argv[1], "--storm") == 0) {
        const int status = ResizeStorm(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)),
                                       std::atoi(argv[3]));
        XCloseDisplay(display);
        return status;
    }
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: test_window W H [X Y] | test_window --delete ID | "
                     "test_window --storm ID N\n");
        return 2;
    }
    const unsigned width = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[2]));
    const int x = argc == 5 ? std::atoi(argv[3]) : 0;
    const int y = argc == 5 ? std::atoi(argv[4]) : 0;
    const int screen = DefaultScreen(display);
    XColor magenta, exact;
    XAllocNamedColor(display, DefaultColormap(display, screen), "magenta", &magenta, &exact);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, width,
                                              height, 0, 0, magenta.pixel);
    XStoreName(display, window, "test_window");
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    // Mapped and shown before the id is told.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose) break;
    }
    std::printf("0x%lx\n", static_cast<unsigned long>(window));
    std::fflush(stdout);

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    while (!Stop) {
        pollfd wait = {ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, 200);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    XCloseDisplay(display);
    return 0;
}
