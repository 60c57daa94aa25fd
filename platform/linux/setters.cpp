// setters.cpp - the desktops' setters as one table, one row per desktop:
// its --setter name, the XDG_CURRENT_DESKTOP names that choose it, how it
// takes its pictures, where its monitors come from and its functions (one
// file per desktop, setter_*.cpp). Detection, --setter, --help, the messages
// and the README's list all read the names from here.
#include "platform/linux/wallpaper.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace desktop {

namespace {

using wallpaper::Layout;

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(const char* text) { return Lower(std::string(text ? text : "")); }

const MonitorSource* Mutter(const Session&) { return MutterSource(); }
const MonitorSource* Kde(const Session&) { return KdeSource(); }
const MonitorSource* X11(const Session&) { return X11Source(); }
const MonitorSource* Sway(const Session&) { return SwaySource(); }
const MonitorSource* Wayland(const Session&) { return WaylandSource(); }

// Chosen by what runs, when no desktop name chooses: sway where its socket
// is named; another Wayland compositor (a wlroots one) in a session that is
// not X11's; an X display.
bool SwayRuns(const Session& s) { return s.swaySocket != nullptr; }
bool WaylandRuns(const Session& s) { return s.waylandDisplay != nullptr && Lower(s.sessionType) != "x11"; }
bool X11Runs(const Session& s) { return s.x11Display != nullptr; }

const Events None = {nullptr, nullptr};

std::vector<SetterRow> MakeTable() {
    return {
        // name, desktops, runs here, layout, files, source, X11 events, open, set, own events
        {"gnome", "gnome ubuntu unity budgie gnome-classic gnome-flashback pop", nullptr, Layout::Spanned, true,
         Mutter, true, GnomeOpen, GnomeSet, None},
        {"cinnamon", "x-cinnamon cinnamon", nullptr, Layout::Spanned, true, SessionSource, false, nullptr,
         CinnamonSet, None},
        {"mate", "mate", nullptr, Layout::Spanned, true, SessionSource, false, nullptr, MateSet, None},
        {"kde", "kde", nullptr, Layout::PerMonitor, true, Kde, true, nullptr, KdeSet, None},
        {"xfce", "xfce", nullptr, Layout::PerMonitor, true, X11, false, nullptr, XfceSet, None},
        {"sway", "sway", SwayRuns, Layout::PerMonitor, true, Sway, false, nullptr, SwaySet, None},
        {"swaybg", nullptr, WaylandRuns, Layout::Largest, true, Wayland, false, nullptr, SwaybgSet,
         SwaybgEvents()},
        {"x11", nullptr, X11Runs, Layout::PerMonitor, false, X11, false, nullptr, X11SetRoot, None},
        // --setter 'COMMAND {}': one picture, one map over the desktop.
        {"command", nullptr, nullptr, Layout::OneMap, true, SessionSource, false, nullptr, CommandSet, None},
    };
}

}  // namespace

// Setters - the table.
const std::vector<SetterRow>& Setters() {
    static const std::vector<SetterRow> Table = MakeTable();
    return Table;
}

// SessionNow - the session's variables, empty ones taken as unset.
Session SessionNow() {
    return Session{Env("XDG_CURRENT_DESKTOP"), Env("XDG_SESSION_TYPE"), Env("SWAYSOCK"), Env("WAYLAND_DISPLAY"),
                   Env("DISPLAY")};
}

// SessionSource - the monitors of a desktop without an interface of its own
// for them (Cinnamon, MATE, a command): sway's where its socket is named,
// the X display's where there is one, the Wayland outputs where a
// compositor is named, else none.
const MonitorSource* SessionSource(const Session& s) {
    if (s.swaySocket) return SwaySource();
    if (s.x11Display) return X11Source();
    if (s.waylandDisplay) return WaylandSource();
    return NoSource();
}

// SetterNamed - the row of a --setter NAME (as the table writes it), null
// for any other name; "command" names no row.
const SetterRow* SetterNamed(const std::string& name) {
    for (const SetterRow& row : Setters()) {
        if (name == row.name && std::strcmp(row.name, "command") != 0) return &row;
    }
    return nullptr;
}

// CommandSetter - the command's row, with its words.
const SetterRow* CommandSetter(const std::vector<std::string>& words) {
    UseCommand(words);
    for (const SetterRow& row : Setters()) {
        if (std::strcmp(row.name, "command") == 0) return &row;
    }
    return nullptr;
}

// DetectSetter - the setter of the session.
//
// Given:
//    session  XDG_CURRENT_DESKTOP, XDG_SESSION_TYPE, SWAYSOCK,
//             WAYLAND_DISPLAY and DISPLAY
//
// Returned (function value):
//             the row of the first desktop of XDG_CURRENT_DESKTOP that a
//             row names (case aside); else the first row, in the table's
//             order, whose runsHere says it runs; null when none does
const SetterRow* DetectSetter(const Session& session) {
    const std::string list = Lower(session.currentDesktop);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        for (const SetterRow& row : Setters()) {
            if (row.desktops == nullptr) continue;
            const std::string names = std::string(" ") + row.desktops + " ";
            if (names.find(" " + name + " ") != std::string::npos) return &row;
        }
    }
    for (const SetterRow& row : Setters()) {
        if (row.runsHere != nullptr && row.runsHere(session)) return &row;
    }
    return nullptr;
}

// SetterNames - "gnome, cinnamon, ..., x11": the rows a --setter NAME names.
std::string SetterNames() {
    std::string names;
    for (const SetterRow& row : Setters()) {
        if (std::strcmp(row.name, "command") == 0) continue;
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

namespace {

bool NoOpen(std::string*) { return true; }
void NoClose() {}
bool NoMonitors(MonitorReading* reading, std::string*) {
    reading->monitors.clear();
    reading->why = "there is no display to ask for the monitors";
    return true;
}

const MonitorSource Nothing = {"none", NoOpen, NoClose, NoMonitors, {nullptr, nullptr}};

}  // namespace

const MonitorSource* NoSource() { return &Nothing; }

}  // namespace desktop
