// wallpaper.h - the live wallpaper of the Linux program: what its files share.
//
// wallpaper.cpp runs `terralume wallpaper`: it finds the desktop, draws one
// picture per monitor (or one over the desktop), hands them to the desktop's
// setter and sleeps until the next update or an event. The setters and the
// monitor lists live beside it, one file per family of interface:
//   wallpaper_x11.cpp   RandR monitors, the root window's background pixmap
//   wallpaper_sway.cpp  sway's IPC, swaybg, Wayland outputs
//   wallpaper_gio.cpp   GSettings (GNOME, Cinnamon, MATE), Mutter's monitors,
//                       KDE Plasma's scripting, xfconf (XFCE), over D-Bus
#ifndef TERRALUME_PLATFORM_LINUX_WALLPAPER_H
#define TERRALUME_PLATFORM_LINUX_WALLPAPER_H

#include <cstdint>
#include <string>
#include <vector>

#include <poll.h>

namespace wallpaper {

// The setters, named as --setter names them.
enum Setter {
    SetterNone,
    SetterGnome,     // GSettings org.gnome.desktop.background (GNOME, Ubuntu, Budgie)
    SetterCinnamon,  // GSettings org.cinnamon.desktop.background
    SetterMate,      // GSettings org.mate.background
    SetterKde,       // org.kde.PlasmaShell.evaluateScript
    SetterXfce,      // xfconf's xfce4-desktop channel
    SetterSway,      // sway's IPC: output NAME bg FILE fill
    SetterSwaybg,    // a swaybg of our own (other wlroots compositors)
    SetterX11,       // the root window's background pixmap
    SetterCommand,   // --setter 'COMMAND {}'
};

// One monitor: its name in the desktop's own terms, its place in the
// desktop and its size, pixels.
struct Monitor {
    std::string name;
    std::vector<std::string> aliases;  // other names (a RandR monitor's outputs)
    int x = 0, y = 0;
    int width = 0, height = 0;
    double scale = 1;                  // pixels per logical pixel, where the desktop has one
};

// A picture made for a monitor: its file (empty for setters that take
// pixels) and its pixels (0x00RRGGBB, rows top first), valid while the
// update lasts.
struct Picture {
    Monitor monitor;
    std::string path;
    const uint32_t* pixels = nullptr;
    int stride = 0;
};

// Whether the setter takes one picture per monitor; the others take one
// over the desktop's bounding box.
bool PerMonitor(Setter setter);

// The setter of a --setter NAME, SetterNone for an unknown name.
Setter SetterNamed(const std::string& name);
const char* SetterName(Setter setter);

// The setter for the session from XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE and
// what runs (each argument null when unset), SetterNone when none.
Setter DetectSetter(const char* currentDesktop, const char* sessionType, const char* swaySocket,
                    const char* waylandDisplay, const char* x11Display);

// A --setter 'COMMAND {}' as an argument vector; false when it is empty or
// its quotes do not close.
bool SplitCommand(const std::string& text, std::vector<std::string>* words);

// The vector with each {} replaced by path (the path appended when there is
// none).
std::vector<std::string> CommandFor(const std::vector<std::string>& words, const std::string& path);

// The longitude of the local zone's principal place from zone1970.tab
// (zoneName as TZ names it, tzdir the zoneinfo folder), NaN when unknown.
double ZoneLongitude(const std::string& zoneName, const std::string& tzdir);

// The local zone's name: TZ, /etc/timezone or the link of /etc/localtime.
std::string LocalZoneName();

// The KDE Plasma script that puts each picture on the desktops of its
// screen (the monitor's name is the screen's number), and the one that
// prints the screens' number and geometry, one per line.
std::string KdeSetScript(const std::vector<Picture>& pictures, int fit);
std::string KdeQueryScript();
bool ParseKdeScreens(const std::string& printed, std::vector<Monitor>* monitors);

// ---------------------------------------------------------------------------
// X11 (wallpaper_x11.cpp).

bool X11Open(const char* display, std::string* error);
void X11Close();
int X11Fd();                              // -1 while not connected
bool X11TakeEvents(bool* lost);           // true when the monitors changed
bool X11Monitors(std::vector<Monitor>* monitors, std::string* error);
bool X11SetRoot(const std::vector<Picture>& pictures, std::string* error);

// ---------------------------------------------------------------------------
// sway and Wayland (wallpaper_sway.cpp).

bool SwayOpen(std::string* error);        // finds the socket when sway restarted
void SwayClose();
int SwayFd();
bool SwayTakeEvents(bool* lost);
bool SwayMonitors(std::vector<Monitor>* monitors, std::string* error);
bool SwaySet(const std::vector<Picture>& pictures, std::string* error);

bool WaylandOpen(std::string* error);
void WaylandClose();
int WaylandFd();
bool WaylandTakeEvents(bool* lost);
bool WaylandMonitors(std::vector<Monitor>* monitors, std::string* error);

// swaybg of our own: started with the new pictures, the one before ended.
bool SwaybgSet(const std::vector<Picture>& pictures, std::string* error);
int SwaybgFd();                           // a pidfd of the running swaybg, or -1
bool SwaybgTakeExit(std::string* error);  // true when it ended (error: how)
void SwaybgStop();

// ---------------------------------------------------------------------------
// GIO (wallpaper_gio.cpp).

bool GsettingsSet(Setter setter, const Picture& picture, int fit, bool spanned, std::string* error);
bool MutterMonitors(std::vector<Monitor>* monitors);  // false when Mutter does not answer
bool KdeMonitors(std::vector<Monitor>* monitors, std::string* error);
bool KdeSet(const std::vector<Picture>& pictures, int fit, std::string* error);
bool XfceSet(const std::vector<Picture>& pictures, std::string* error);

// The session bus's descriptors for poll(), and what arrived on them: true
// when the monitors changed (Mutter's MonitorsChanged).
void GioPollFds(std::vector<pollfd>* fds, int* timeoutMs);
bool GioDispatch(const pollfd* fds, size_t count);

}  // namespace wallpaper

#endif
