// wallpaper_status.cpp - `terralume wallpaper --status`: what the last
// update left in the runtime folder (terralume-wallpaper.status: the setter
// and why, the monitors, when, how it went, the last failure, the next
// update, the writer's pid), and the report made of it and of the session
// now. The file is a few "key=value" lines, written whole through a
// temporary file renamed over it.
#include "platform/linux/wallpaper.h"
#include "platform/portable/portable.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>

namespace desktop {

namespace {

std::string StatusPath() {
    const std::string folder = WallpaperRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/terralume-wallpaper.status";
}

std::string Lower(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One line of a value: line breaks as spaces.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Unix seconds as UTC, "2027-01-03 06:40:00 UTC".
std::string UtcText(int64_t seconds) {
    const time_t t = time_t(seconds);
    tm parts{};
    gmtime_r(&t, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

}  // namespace

// SetterReason - why the session's setter is the one it is.
//
// Given:
//    row      the setter
//    session  the session's variables
//    named    chosen by --setter
//
// Returned (function value):
//    "--setter NAME", "XDG_CURRENT_DESKTOP is X", or what in the session
//    made a row that no desktop name chose run here
std::string SetterReason(const SetterRow& row, const Session& session, bool named) {
    if (std::strcmp(row.name, "command") == 0) return "--setter names a command";
    if (named) return std::string("--setter ") + row.name;
    if (row.desktops != nullptr && session.currentDesktop != nullptr) {
        const std::string names = std::string(" ") + row.desktops + " ";
        const std::string list = Lower(session.currentDesktop);
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            const std::string name = list.substr(start, end - start);
            start = end + 1;
            if (!name.empty() && names.find(" " + name + " ") != std::string::npos) {
                return std::string("XDG_CURRENT_DESKTOP is ") + session.currentDesktop;
            }
        }
    }
    const std::string desktop = session.currentDesktop
                                    ? std::string(" (XDG_CURRENT_DESKTOP ") + session.currentDesktop + " names none)"
                                    : std::string(" (XDG_CURRENT_DESKTOP names no desktop)");
    if (std::strcmp(row.name, "sway") == 0) return "SWAYSOCK names sway's socket" + desktop;
    if (std::strcmp(row.name, "swaybg") == 0) {
        return std::string("WAYLAND_DISPLAY names a Wayland compositor other than sway") +
               (session.sessionType ? std::string(", in a ") + session.sessionType + " session" : std::string()) +
               desktop;
    }
    if (std::strcmp(row.name, "x11") == 0) return "DISPLAY names an X display" + desktop;
    return "it is the first that runs here" + desktop;
}

// MonitorsText - "HEADLESS-1 1280x720 at 0,0; HEADLESS-2 800x600 at 1280,0".
std::string MonitorsText(const std::vector<Monitor>& monitors) {
    std::string text;
    for (const Monitor& m : monitors) {
        if (!text.empty()) text += "; ";
        text += m.name + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + " at " +
                std::to_string(m.x) + "," + std::to_string(m.y);
        if (m.scale != 1) text += " (scale " + std::to_string(m.scale).substr(0, 4) + ")";
    }
    return text;
}

// WriteStatus - the record as the runtime folder's status file; nothing
// when there is no runtime folder or it cannot be written (the status is
// then unknown, never wrong).
void WriteStatus(const StatusRecord& r) {
    const std::string path = StatusPath();
    if (path.empty()) return;
    const std::string text = "setter=" + OneLine(r.setter) + "\nreason=" + OneLine(r.reason) +
                             "\nmonitors=" + OneLine(r.monitors) + "\nlast_update=" + std::to_string(r.lastUpdate) +
                             "\nresult=" + OneLine(r.result) + "\nfailure=" + OneLine(r.failure) +
                             "\nfailure_at=" + std::to_string(r.failureAt) +
                             "\nnext_update=" + std::to_string(r.nextUpdate) + "\npid=" + std::to_string(r.pid) + "\n";
    std::string why;
    portable::WriteWholeFile(path.c_str(), text, &why);
}

// ReadStatus - the status file's record; false when there is none.
bool ReadStatus(StatusRecord* r) {
    const std::string path = StatusPath();
    if (path.empty()) return false;
    std::ifstream in(path);
    if (!in) return false;
    *r = StatusRecord{};
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        auto number = [&value]() { return int64_t(std::strtoll(value.c_str(), nullptr, 10)); };
        any = true;
        if (key == "setter") r->setter = value;
        else if (key == "reason") r->reason = value;
        else if (key == "monitors") r->monitors = value;
        else if (key == "last_update") r->lastUpdate = number();
        else if (key == "result") r->result = value;
        else if (key == "failure") r->failure = value;
        else if (key == "failure_at") r->failureAt = number();
        else if (key == "next_update") r->nextUpdate = number();
        else if (key == "pid") r->pid = long(number());
    }
    return any;
}

// StatusReport - what --status prints.
//
// Given:
//    now          the setter and its reason as this session chooses them
//    last         the status file's record, null when there is none
//    runningPid   the service's pid when one runs (it holds the lock), else 0
//    monitorsNow  the monitors as the desktop gives them now (or why not)
//    enabled      ServiceEnabledText
//    nowSeconds   the wall clock, unix seconds
//
// Returned (function value):
//    lines "setter:", "monitors:", "service:", "last update:", "next
//    update:", "last failure:"; the record's setter and monitors are said
//    only where they differ from the session's now
std::string StatusReport(const StatusRecord& now, const StatusRecord* last, long runningPid,
                         const std::string& monitorsNow, const std::string& enabled, int64_t nowSeconds) {
    std::string text = "setter: " + now.setter + ", because " + now.reason + "\n";
    text += "monitors: " + monitorsNow + "\n";
    text += "service: " + (runningPid > 0 ? "running (process " + std::to_string(runningPid) + ")" : std::string("not running")) +
            "; " + enabled + "\n";
    if (last == nullptr || last->lastUpdate == 0) {
        text += "last update: none\n";
    } else {
        text += "last update: " + UtcText(last->lastUpdate) + ", " + last->result;
        if (last->setter != now.setter) text += ", by the setter " + last->setter;
        if (last->pid != runningPid) text += " (process " + std::to_string(last->pid) + ", not running now)";
        text += "\n";
    }
    if (runningPid > 0 && last != nullptr && last->pid == runningPid && last->nextUpdate > 0) {
        text += "next update: " + UtcText(last->nextUpdate) +
                (last->nextUpdate >= nowSeconds ? std::string() : std::string(" (due)")) + "\n";
    } else if (runningPid > 0) {
        text += "next update: not known yet\n";
    } else {
        text += "next update: none: the service does not run (terralume wallpaper --enable starts it)\n";
    }
    if (last == nullptr || last->failure.empty()) text += "last failure: none\n";
    else text += "last failure: " + UtcText(last->failureAt) + ": " + last->failure + "\n";
    return text;
}

}  // namespace desktop
