// wallpaper_gio.cpp - the desktops that keep their wallpaper behind GLib's
// interfaces: GSettings (GNOME, Ubuntu and Budgie; Cinnamon; MATE), Mutter's
// display configuration, KDE Plasma's scripting and XFCE's xfconf, both over
// D-Bus with GDBus.
//
// Calls are synchronous with a timeout; the session bus's signals (Mutter's
// MonitorsChanged) arrive through GLib's default main context, whose
// descriptors the wallpaper's own poll() watches.
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <gio/gio.h>

#include <nlohmann/json.hpp>

namespace wallpaper {

namespace {

constexpr int CallTimeoutMs = 10000;

GDBusConnection* Bus = nullptr;
guint MonitorsChangedSubscription = 0;
bool MonitorsChangedSeen = false;

// The main context's state between GioPollFds and GioDispatch.
std::vector<GPollFD> ContextFds;
gint ContextPriority = 0;
bool ContextPrepared = false;

void OnMonitorsChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer) {
    MonitorsChangedSeen = true;
}

// The session bus, connected again when it was lost; null when there is
// none (the error says why).
GDBusConnection* SessionBus(std::string* error) {
    if (Bus && g_dbus_connection_is_closed(Bus)) {
        g_object_unref(Bus);
        Bus = nullptr;
        MonitorsChangedSubscription = 0;
    }
    if (Bus == nullptr) {
        GError* failure = nullptr;
        Bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
        if (Bus == nullptr) {
            *error = std::string("no D-Bus session bus: ") + (failure ? failure->message : "unknown reason");
            if (failure) g_error_free(failure);
            return nullptr;
        }
        // A bus that goes away is the end of the session, not a reason to
        // exit from inside GLib.
        g_dbus_connection_set_exit_on_close(Bus, FALSE);
    }
    return Bus;
}

// A method call's reply, null with the error's text on failure.
GVariant* Call(const char* service, const char* path, const char* interface, const char* method,
               GVariant* arguments, const char* replyType, std::string* error) {
    GDBusConnection* bus = SessionBus(error);
    if (bus == nullptr) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, CallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        *error = std::string(service) + " " + method + ": " + (failure ? failure->message : "no reply");
        if (failure) g_error_free(failure);
    }
    return reply;
}

// The installed schema of that id, null when it is not installed (GSettings
// would abort the program for a missing one).
GSettingsSchema* Schema(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

bool SetKey(GSettings* settings, GSettingsSchema* schema, const char* key, const std::string& value,
            std::string* error) {
    if (!g_settings_schema_has_key(schema, key)) return true;  // an older desktop without it
    if (!g_settings_set_string(settings, key, value.c_str())) {
        *error = std::string("the key ") + g_settings_schema_get_id(schema) + " " + key + " is not writable";
        return false;
    }
    return true;
}

std::string FileUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "file://" + path;
    g_free(uri);
    return text;
}

// The monitor number a KDE picture's monitor name ("screenN") carries.
int ScreenNumber(const std::string& name) {
    if (name.compare(0, 6, "screen") != 0 || name.size() == 6 || name.size() > 9) return -1;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
    }
    return std::atoi(name.c_str() + 6);
}

}  // namespace

// GsettingsSet - one picture as the desktop's background through GSettings.
//
// Given:
//    setter   SetterGnome, SetterCinnamon or SetterMate
//    picture  the picture's file
//    fit      how the desktop fits it (FitStretch, FitContain, FitCover)
//    spanned  the picture spans several monitors
//
// Returned (function value):
//             false when a schema is missing or a key is not writable
//
// Notes:
//    1. GNOME: org.gnome.desktop.background picture-uri and picture-uri-dark
//       (GNOME 42 and later), picture-options; org.gnome.desktop.screensaver
//       picture-uri for the lock screen. Cinnamon: org.cinnamon.desktop.
//       background picture-uri, picture-options. MATE: org.mate.background
//       picture-filename (a path), picture-options.
//    2. picture-options: "spanned" across monitors, else "stretched",
//       "scaled" or "zoom" for the fit. The picture is made at the desktop's
//       size, so each shows it unscaled where the sizes agree.
bool GsettingsSet(Setter setter, const Picture& picture, int fit, bool spanned, std::string* error) {
    // dconf shares this process's session bus connection: made here first,
    // so that losing the bus does not exit from inside GLib.
    std::string busError;
    SessionBus(&busError);
    const char* id = setter == SetterCinnamon ? "org.cinnamon.desktop.background"
                     : setter == SetterMate   ? "org.mate.background"
                                              : "org.gnome.desktop.background";
    GSettingsSchema* schema = Schema(id);
    if (schema == nullptr) {
        *error = std::string("the GSettings schema ") + id + " is not installed";
        return false;
    }
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    const std::string uri = FileUri(picture.path);
    const char* options = spanned ? "spanned" : fit == 1 ? "scaled" : fit == 2 ? "zoom" : "stretched";
    bool ok = SetKey(settings, schema, "picture-options", options, error);
    if (setter == SetterMate) {
        ok = ok && SetKey(settings, schema, "picture-filename", picture.path, error);
    } else {
        ok = ok && SetKey(settings, schema, "picture-uri", uri, error) &&
             SetKey(settings, schema, "picture-uri-dark", uri, error);
    }
    g_object_unref(settings);
    g_settings_schema_unref(schema);

    if (ok && setter == SetterGnome) {
        if (GSettingsSchema* lock = Schema("org.gnome.desktop.screensaver")) {
            GSettings* screensaver = g_settings_new_full(lock, nullptr, nullptr);
            ok = SetKey(screensaver, lock, "picture-uri", uri, error);
            g_object_unref(screensaver);
            g_settings_schema_unref(lock);
        }
    }
    g_settings_sync();
    return ok;
}

// MutterMonitors - GNOME's logical monitors from Mutter's display
// configuration: place in the layout, the current mode's pixels and the
// scale (1 in the physical layout of X11). False when Mutter is not there.
bool MutterMonitors(std::vector<Monitor>* monitors) {
    monitors->clear();
    std::string error;
    GVariant* reply = Call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                           "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
                           "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})", &error);
    if (reply == nullptr) return false;
    if (GDBusConnection* bus = SessionBus(&error); bus && MonitorsChangedSubscription == 0) {
        MonitorsChangedSubscription = g_dbus_connection_signal_subscribe(
            bus, "org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.DisplayConfig", "MonitorsChanged",
            "/org/gnome/Mutter/DisplayConfig", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnMonitorsChanged, nullptr,
            nullptr);
    }
    GVariant* physical = g_variant_get_child_value(reply, 1);
    GVariant* logical = g_variant_get_child_value(reply, 2);
    GVariant* properties = g_variant_get_child_value(reply, 3);
    guint32 layoutMode = 1;
    g_variant_lookup(properties, "layout-mode", "u", &layoutMode);

    // Each connector's current mode.
    std::map<std::string, std::pair<int, int>> modes;
    for (gsize i = 0; i < g_variant_n_children(physical); ++i) {
        GVariant* monitor = g_variant_get_child_value(physical, i);
        const gchar* connector = nullptr;
        g_variant_get_child(monitor, 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
        GVariant* list = g_variant_get_child_value(monitor, 1);
        for (gsize m = 0; m < g_variant_n_children(list); ++m) {
            GVariant* mode = g_variant_get_child_value(list, m);
            gint32 width = 0, height = 0;
            gboolean current = FALSE;
            g_variant_get_child(mode, 1, "i", &width);
            g_variant_get_child(mode, 2, "i", &height);
            GVariant* props = g_variant_get_child_value(mode, 6);
            g_variant_lookup(props, "is-current", "b", &current);
            if (current && connector) modes[connector] = {width, height};
            g_variant_unref(props);
            g_variant_unref(mode);
        }
        g_variant_unref(list);
        g_variant_unref(monitor);
    }
    for (gsize i = 0; i < g_variant_n_children(logical); ++i) {
        GVariant* entry = g_variant_get_child_value(logical, i);
        gint32 x = 0, y = 0;
        gdouble scale = 1;
        guint32 transform = 0;
        g_variant_get_child(entry, 0, "i", &x);
        g_variant_get_child(entry, 1, "i", &y);
        g_variant_get_child(entry, 2, "d", &scale);
        g_variant_get_child(entry, 3, "u", &transform);
        GVariant* members = g_variant_get_child_value(entry, 5);
        if (g_variant_n_children(members) > 0) {
            const gchar* connector = nullptr;
            g_variant_get_child(members, 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
            auto found = connector ? modes.find(connector) : modes.end();
            if (found != modes.end()) {
                Monitor m;
                m.name = connector;
                m.x = x;
                m.y = y;
                m.width = found->second.first;
                m.height = found->second.second;
                if (transform & 1) std::swap(m.width, m.height);  // 90 and 270
                m.scale = layoutMode == 1 && scale > 0 ? scale : 1;
                monitors->push_back(m);
            }
        }
        g_variant_unref(members);
        g_variant_unref(entry);
    }
    g_variant_unref(properties);
    g_variant_unref(logical);
    g_variant_unref(physical);
    g_variant_unref(reply);
    return !monitors->empty();
}

// KdeQueryScript - the Plasma script that prints each screen: its number
// and geometry (logical pixels), one line each.
std::string KdeQueryScript() {
    return "for (var i = 0; i < screenCount; ++i) {\n"
           "    var g = screenGeometry(i);\n"
           "    print(i + \" \" + g.x + \" \" + g.y + \" \" + g.width + \" \" + g.height);\n"
           "}\n";
}

// ParseKdeScreens - the screens KdeQueryScript printed, named "screenN";
// false when no line is one.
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
            screen < 0 || screen > 999 || width < 1 || height < 1 || width > 65536 || height > 65536) {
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
// of its screen, with the image wallpaper and the fill mode for the fit.
//
// Notes:
//    1. Paths and names go into the script as JSON strings, which are
//       JavaScript string literals: nothing in a path can end the string.
//    2. FillMode is Qt's Image.fillMode: 0 stretch, 1 preserve the aspect
//       ratio (contain), 2 preserve it by cropping (cover).
std::string KdeSetScript(const std::vector<Picture>& pictures, int fit) {
    nlohmann::json files = nlohmann::json::object();
    for (const Picture& p : pictures) {
        const int screen = ScreenNumber(p.monitor.name);
        if (screen >= 0) files[std::to_string(screen)] = FileUri(p.path);
    }
    const int fillMode = fit == 1 ? 1 : fit == 2 ? 2 : 0;
    return "var files = " + files.dump() + ";\n"
           "var all = desktops();\n"
           "for (var i = 0; i < all.length; ++i) {\n"
           "    var d = all[i];\n"
           "    var file = files[String(d.screen)];\n"
           "    if (file === undefined) continue;\n"
           "    d.wallpaperPlugin = \"org.kde.image\";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    d.writeConfig(\"Image\", file);\n"
           "    d.writeConfig(\"FillMode\", " + std::to_string(fillMode) + ");\n"
           "}\n";
}

namespace {

bool EvaluateKdeScript(const std::string& script, std::string* printed, std::string* error) {
    GVariant* reply = Call("org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript",
                           g_variant_new("(s)", script.c_str()), "(s)", error);
    if (reply == nullptr) return false;
    const gchar* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    *printed = text ? text : "";
    g_variant_unref(reply);
    return true;
}

}  // namespace

bool KdeMonitors(std::vector<Monitor>* monitors, std::string* error) {
    std::string printed;
    if (!EvaluateKdeScript(KdeQueryScript(), &printed, error)) return false;
    if (!ParseKdeScreens(printed, monitors)) {
        *error = "Plasma named no screen";
        return false;
    }
    return true;
}

bool KdeSet(const std::vector<Picture>& pictures, int fit, std::string* error) {
    std::string printed;
    return EvaluateKdeScript(KdeSetScript(pictures, fit), &printed, error);
}

// XfceSet - every /backdrop/screen0/monitor*/workspace*/last-image of the
// xfce4-desktop channel set to its monitor's picture.
//
// Notes:
//    1. xfdesktop names a monitor's entries after its RandR output
//       ("monitorHDMI-1"), older ones by its number ("monitor0"): each
//       entry gets the picture of the monitor of that name, alias or
//       number, else the first picture.
//    2. Every monitor's entries are set for every workspace seen on any
//       (workspace0 when none is); a monitor with no entry yet gets them
//       under its first output's name.
bool XfceSet(const std::vector<Picture>& pictures, std::string* error) {
    if (pictures.empty()) return true;
    GVariant* reply = Call("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetAllProperties",
                           g_variant_new("(ss)", "xfce4-desktop", "/backdrop"), "(a{sv})", error);
    std::set<std::string> properties;
    if (reply == nullptr) {
        // A channel with no property yet answers with an error.
        if (error->find("does not exist") == std::string::npos &&
            error->find("DoesNotExist") == std::string::npos) {
            return false;
        }
    } else {
        GVariant* all = g_variant_get_child_value(reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, all);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            properties.insert(key);
            g_variant_unref(value);
        }
        g_variant_unref(all);
        g_variant_unref(reply);
    }

    const std::string prefix = "/backdrop/screen0/monitor";
    const std::string suffix = "/last-image";
    std::map<std::string, const Picture*> entries;  // xfconf's monitor name -> its picture
    std::set<std::string> workspaces;
    std::set<const Picture*> covered;
    for (const std::string& key : properties) {
        if (key.compare(0, prefix.size(), prefix) != 0 || key.size() < suffix.size() ||
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const size_t slash = key.find('/', prefix.size());
        if (slash == std::string::npos) continue;
        const std::string monitor = key.substr(prefix.size(), slash - prefix.size());
        const std::string workspace = key.substr(slash + 1, key.size() - suffix.size() - slash - 1);
        if (workspace.compare(0, 9, "workspace") != 0 || workspace.find('/') != std::string::npos) continue;
        workspaces.insert(workspace);
        const Picture* chosen = nullptr;
        for (size_t i = 0; i < pictures.size() && !chosen; ++i) {
            const Monitor& m = pictures[i].monitor;
            if (monitor == m.name || monitor == std::to_string(i) ||
                std::find(m.aliases.begin(), m.aliases.end(), monitor) != m.aliases.end()) {
                chosen = &pictures[i];
            }
        }
        if (chosen) covered.insert(chosen);
        entries[monitor] = chosen ? chosen : &pictures[0];
    }
    if (workspaces.empty()) workspaces.insert("workspace0");
    for (const Picture& p : pictures) {
        if (!covered.count(&p)) entries[p.monitor.aliases.empty() ? p.monitor.name : p.monitor.aliases[0]] = &p;
    }
    std::map<std::string, std::string> targets;  // property -> picture
    for (const auto& [monitor, picture] : entries) {
        for (const std::string& workspace : workspaces) {
            targets[prefix + monitor + "/" + workspace + suffix] = picture->path;
        }
    }
    for (const auto& [property, path] : targets) {
        GVariant* done = Call("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty",
                              g_variant_new("(ssv)", "xfce4-desktop", property.c_str(),
                                            g_variant_new_string(path.c_str())),
                              nullptr, error);
        if (done == nullptr) return false;
        g_variant_unref(done);
    }
    return true;
}

// GioPollFds - the descriptors of GLib's default main context (the session
// bus's signals), added to fds; timeoutMs shortened to the context's.
void GioPollFds(std::vector<pollfd>* fds, int* timeoutMs) {
    ContextPrepared = false;
    if (Bus == nullptr) return;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return;
    g_main_context_prepare(context, &ContextPriority);
    int timeout = -1;
    ContextFds.resize(8);
    for (;;) {
        const int needed = g_main_context_query(context, ContextPriority, &timeout, ContextFds.data(),
                                                int(ContextFds.size()));
        if (needed <= int(ContextFds.size())) {
            ContextFds.resize(size_t(needed));
            break;
        }
        ContextFds.resize(size_t(needed));
    }
    for (const GPollFD& f : ContextFds) fds->push_back({f.fd, short(f.events), 0});
    if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs)) *timeoutMs = timeout;
    ContextPrepared = true;
}

// GioDispatch - runs what arrived for the main context; fds are the
// entries GioPollFds added, with poll()'s results. True when Mutter said
// the monitors changed.
bool GioDispatch(const pollfd* fds, size_t count) {
    if (!ContextPrepared) return false;
    GMainContext* context = g_main_context_default();
    for (size_t i = 0; i < ContextFds.size() && i < count; ++i) ContextFds[i].revents = gushort(fds[i].revents);
    if (g_main_context_check(context, ContextPriority, ContextFds.data(), int(ContextFds.size()))) {
        g_main_context_dispatch(context);
    }
    g_main_context_release(context);
    ContextPrepared = false;
    const bool changed = MonitorsChangedSeen;
    MonitorsChangedSeen = false;
    return changed;
}

}  // namespace wallpaper
