// mutter_monitors.cpp - GNOME's monitors as its compositor, Mutter, lays
// them out: org.gnome.Mutter.DisplayConfig's GetCurrentState on the session
// bus, and its MonitorsChanged signal. Where Mutter does not answer, the X
// display's RandR monitors stand in (GNOME on X11); where neither does, the
// sizes are unknown and the update says so.
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace desktop {

namespace {

guint Subscription = 0;
GDBusConnection* SubscribedOn = nullptr;

void OnMonitorsChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer) {
    NoteMonitorsChanged();
}

// MutterMonitors - GNOME's logical monitors from Mutter's display
// configuration: place in the layout, the current mode's pixels and the
// scale (1 in the physical layout of X11). False (error says why) when
// Mutter does not answer, or (bad) when its reply gives a monitor numbers
// beyond MaxMonitorSide, MaxMonitorPlace or MaxMonitorScale.
bool MutterMonitors(std::vector<Monitor>* monitors, bool* bad, std::string* error) {
    monitors->clear();
    *bad = false;
    GVariant* reply = CallMethod("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                 "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr,
                                 "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})", error);
    if (reply == nullptr) return false;
    std::string ignored;
    GDBusConnection* bus = SessionBus(&ignored);
    if (bus && (Subscription == 0 || SubscribedOn != bus)) {
        Subscription = g_dbus_connection_signal_subscribe(
            bus, "org.gnome.Mutter.DisplayConfig", "org.gnome.Mutter.DisplayConfig", "MonitorsChanged",
            "/org/gnome/Mutter/DisplayConfig", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnMonitorsChanged, nullptr,
            nullptr);
        SubscribedOn = bus;
    }
    GVariant* physical = g_variant_get_child_value(reply, 1);
    GVariant* logical = g_variant_get_child_value(reply, 2);
    GVariant* properties = g_variant_get_child_value(reply, 3);
    guint32 layoutMode = 1;
    g_variant_lookup(properties, "layout-mode", "u", &layoutMode);

    // Each connector's current mode.
    std::map<std::string, std::pair<int, int>> modes;
    bool outOfRange = false;  // a size, place or scale no monitor has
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
            if (current && connector) {
                if (width < 1 || width > MaxMonitorSide || height < 1 || height > MaxMonitorSide) {
                    outOfRange = true;
                } else {
                    modes[connector] = {width, height};
                }
            }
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
            if (!(std::abs(double(x)) <= MaxMonitorPlace && std::abs(double(y)) <= MaxMonitorPlace) ||
                !(scale <= MaxMonitorScale) || std::isnan(scale)) {
                outOfRange = true;
            } else if (found != modes.end()) {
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
    if (outOfRange) {
        monitors->clear();
        *bad = true;
        *error = "Mutter's display configuration gives a monitor a size, place or scale out of range";
        return false;
    }
    if (monitors->empty()) *error = "Mutter named no monitor in use";
    return !monitors->empty();
}

// The source opens the session bus; an X display, where there is one, is
// asked when Mutter does not answer.
bool MutterOpen(std::string* error) {
    if (!SessionBusReachable(error)) return false;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        std::string ignored;
        X11Open(&ignored);
    }
    return true;
}

void MutterClose() {}

// MutterReading - the monitors: Mutter's, else the X display's; else none,
// with why. False for a reply of Mutter's that cannot be used.
bool MutterReading(MonitorReading* reading, std::string* error) {
    reading->monitors.clear();
    std::string why;
    bool bad = false;
    if (MutterMonitors(&reading->monitors, &bad, &why)) return true;
    if (bad) {
        *error = why;
        return false;
    }
    if (X11DisplayName() != nullptr) return X11Monitors(&reading->monitors, error);
    reading->why = "Mutter's display configuration does not answer (" + why + ") and there is no X display to ask";
    return true;
}

const MonitorSource Source = {"mutter", MutterOpen, MutterClose, MutterReading, {nullptr, nullptr}};

}  // namespace

const MonitorSource* MutterSource() {
    static MonitorSource source = Source;
    source.events = BusEvents();
    return &source;
}

}  // namespace desktop
