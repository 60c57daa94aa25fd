// x11_display.cpp - an X display opened and its default screen checked.
//
// Xlib takes a display name's screen number as it stands (":0.-1",
// ":0.99") and keeps it as the default screen; DefaultRootWindow and the
// screen's macros then read outside the screens' array. The check comes
// before any of them.
#include "platform/linux/x11_display.h"

#include "platform/linux/options.h"

namespace desktop {

// OpenX11Display - an X display to use.
//
// Given:
//    name  the display's name (DISPLAY, --display)
//
// Returned:
//    error             why it cannot be used: "cannot open the display
//                      NAME", "the display NAME has no screen N", "the
//                      display NAME gives screen N no root window"
//    (function value)  the connection, or null (closed again)
Display* OpenX11Display(const std::string& name, std::string* error) {
    const std::string shown = options::Echoed(name.c_str());
    if (name.empty()) {
        *error = "no display: DISPLAY is not set";
        return nullptr;
    }
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        *error = "cannot open the display " + shown;
        return nullptr;
    }
    const int count = ScreenCount(display);
    const int screen = DefaultScreen(display);
    if (count < 1 || screen < 0 || screen >= count) {
        *error = "the display " + shown + " has no screen " + std::to_string(screen);
        XCloseDisplay(display);
        return nullptr;
    }
    if (RootWindow(display, screen) == None || DisplayWidth(display, screen) <= 0 ||
        DisplayHeight(display, screen) <= 0) {
        *error = "the display " + shown + " gives screen " + std::to_string(screen) + " no root window";
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

}  // namespace desktop
