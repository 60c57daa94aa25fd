// x11_display.h - an X display opened for use: every place that opens one
// (the saver's window, the wallpaper's watching connection, the root
// window's setter) opens it here, so a display name Xlib takes but cannot
// serve is refused the same way everywhere.
#ifndef TERRALUME_PLATFORM_LINUX_X11_DISPLAY_H
#define TERRALUME_PLATFORM_LINUX_X11_DISPLAY_H

#include <string>

#include <X11/Xlib.h>

namespace desktop {

// The display of that name, opened, with a default screen that exists and
// has a root window and a size; null (nothing left open) with one line
// naming the display otherwise.
Display* OpenX11Display(const std::string& name, std::string* error);

}  // namespace desktop

#endif
