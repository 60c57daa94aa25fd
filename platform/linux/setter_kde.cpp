// setter_kde.cpp - the wallpaper on KDE Plasma: its scripting over the
// session bus (org.kde.PlasmaShell.evaluateScript), one script that prints
// the screens, which are the monitors, and one that puts each screen's
// picture on its desktops with the image wallpaper plugin.
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace desktop {

namespace {

// The monitor number a KDE picture's monitor name ("screenN") carries.
int ScreenNumber(const std::string& name) {
    if (name.compare(0, 6, "screen") != 0 || name.size() == 6 || name.size() > 9) return -1;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
    }
    return std::atoi(name.c_str() + 6);
}


bool EvaluateKdeScript(const std::string& script, std::string* printed, std::string* error) {
    GVariant* reply = CallMethod("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript",
                           g_variant_new("(s)", script.c_str()), "(s)", error);
    if (reply == nullptr) return false;
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    *printed = text ? text : "";
    g_variant_unref(reply);
    return true;
}


bool KdeOpen(std::string* error) { return SessionBusReachable(error); }

void KdeClose() {}

bool KdeReading(MonitorReading* reading, std::string* error) {
    std::string printed;
    reading->why.clear();
    if (!EvaluateKdeScript(KdeQueryScript(), &printed, error)) return false;
    if (!ParseKdeScreens(printed, &reading->monitors)) {
        *error = "Plasma named no screen";
        return false;
    }
    return true;
}

const MonitorSource Source = {"kde", KdeOpen, KdeClose, KdeReading, {nullptr, nullptr}};

}  // namespace

const MonitorSource* KdeSource() { return &Source; }

// KdeQueryScript - the Plasma script that prints each screen: its number
// and geometry (logical pixels), one line each.
//
// Notes:
//    1. Plasma 5.27's print() puts nothing between two prints' texts, so
//       each line ends with its own newline (a shell that adds one of its
//       own gives empty lines between, which the reading skips).
std::string KdeQueryScript() {
    return "for (var i = 0; i < screenCount; ++i) {\n"
           "    var g = screenGeometry(i);\n"
           "    print(i + \" \" + g.x + \" \" + g.y + \" \" + g.width + \" \" + g.height + \"\\n\");\n"
           "}\n";
}

// ParseKdeScreens - the screens KdeQueryScript printed, named "screenN";
// a line whose numbers no monitor can have (a place beyond MaxMonitorPlace,
// a side beyond MaxMonitorSide, NaN) is not one; false when no line is one.
bool ParseKdeScreens(const std::string& printed, std::vector<Monitor>* monitors) {
    monitors->clear();
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos) end = printed.size();
        const std::string line = printed.substr(start, end - start);
        start = end + 1;
        int screen = -1;
        double x = 0, y = 0, width = 0, height = 0;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %c", &screen, &x, &y, &width, &height, &rest) != 5 ||
            screen < 0 || screen > 999 || !(width >= 1 && width <= MaxMonitorSide) ||
            !(height >= 1 && height <= MaxMonitorSide) || !(std::fabs(x) <= MaxMonitorPlace) ||
            !(std::fabs(y) <= MaxMonitorPlace)) {
            continue;
        }
        Monitor m;
        m.name = "screen" + std::to_string(screen);
        m.x = int(x);
        m.y = int(y);
        m.width = int(width + 0.5);
        m.height = int(height + 0.5);
        monitors->push_back(m);
    }
    return !monitors->empty();
}

// KdeSetScript - the Plasma script that shows each picture on the desktops
// of its screen, with the image wallpaper and the fill mode for the fit;
// a desktop with Terralume's own wallpaper plugin is left alone (the plugin
// shows the screen's newest picture itself).
//
// Notes:
//    1. Paths and names go into the script as JSON strings, which are
//       JavaScript string literals: nothing in a path can end the string.
//    2. FillMode is Qt's Image.fillMode: 0 stretch, 1 preserve the aspect
//       ratio (contain), 2 preserve it by cropping (cover). The pictures
//       are of their screens' sizes, already fitted: stretched unless a fit
//       was asked for, they show as drawn.
std::string KdeSetScript(const std::vector<Picture>& pictures, MapFit fit) {
    nlohmann::json files = nlohmann::json::object();
    for (const Picture& p : pictures) {
        const int screen = p.target.monitors.empty() ? -1 : ScreenNumber(p.target.monitors[0].name);
        if (screen >= 0) files[std::to_string(screen)] = FileUri(p.path);
    }
    const int fillMode = fit == MapFit::Contain ? 1 : fit == MapFit::Cover ? 2 : 0;
    return "var files = " + files.dump() + ";\n"
           "var all = desktops();\n"
           "for (var i = 0; i < all.length; ++i) {\n"
           "    var d = all[i];\n"
           "    var file = files[String(d.screen)];\n"
           "    if (file === undefined || d.wallpaperPlugin == \"org.terralume.wallpaper\") continue;\n"
           "    d.wallpaperPlugin = \"org.kde.image\";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    d.writeConfig(\"Image\", file);\n"
           "    d.writeConfig(\"FillMode\", " + std::to_string(fillMode) + ");\n"
           "}\n";
}

// KdeSet - each screen's picture through the script; with the lock screen
// asked for, the first screen's picture on it too (kde_lock_screen.cpp).
// The desktop took its pictures either way: a lock screen that cannot be
// set is said once, and the update stands.
bool KdeSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error) {
    std::string printed;
    const MapFit fit = settings.fit.value_or(MapFit::Stretch);
    if (!EvaluateKdeScript(KdeSetScript(*pictures, fit), &printed, error)) return false;
    for (Picture& p : *pictures) p.taken = true;
    // For Terralume's own wallpaper plugin, where a screen has it.
    KeepCurrentPictures(*pictures, true);
    if (LockScreenUsed() && !pictures->empty()) {
        const Picture* first = &pictures->front();
        for (const Picture& p : *pictures) {
            if (!p.target.monitors.empty() && p.target.monitors[0].name == "screen0") first = &p;
        }
        std::string why;
        if (KdeSetLockScreen(FileUri(first->path), &why)) {
            wallpaper::FaultsCleared("kde lock screen");
        } else if (wallpaper::FaultIsNew("kde lock screen", why)) {
            std::fprintf(stderr, "terralume: kde: %s\n", why.c_str());
        }
    }
    return true;
}

}  // namespace desktop
