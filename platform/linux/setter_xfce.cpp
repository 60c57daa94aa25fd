// setter_xfce.cpp - the wallpaper on XFCE: xfconf's xfce4-desktop channel
// over the session bus, every monitor's and workspace's last-image set to
// its monitor's picture; the monitors are the X display's (RandR).
#include "platform/linux/session_bus.h"
#include "platform/linux/wallpaper.h"

#include <algorithm>
#include <map>
#include <set>

namespace desktop {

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
bool XfceSet(std::vector<Picture>* all, const Settings&, std::string* error) {
    const std::vector<Picture>& pictures = *all;
    if (pictures.empty()) return true;
    GVariant* reply = CallMethod("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetAllProperties",
                           g_variant_new("(ss)", "xfce4-desktop", "/backdrop"), "(a{sv})", error);
    std::set<std::string> properties;
    if (reply == nullptr) {
        // A channel with no property yet answers with an error.
        if (error->find("does not exist") == std::string::npos &&
            error->find("DoesNotExist") == std::string::npos) {
            return false;
        }
    } else {
        GVariant* found = g_variant_get_child_value(reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, found);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            properties.insert(key);
            g_variant_unref(value);
        }
        g_variant_unref(found);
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
            const Monitor& m = pictures[i].target.monitors.at(0);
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
        const Monitor& m = p.target.monitors.at(0);
        if (!covered.count(&p)) entries[m.aliases.empty() ? m.name : m.aliases[0]] = &p;
    }
    std::map<std::string, size_t> targets;  // property -> its picture's index
    for (const auto& [monitor, picture] : entries) {
        for (const std::string& workspace : workspaces) {
            targets[prefix + monitor + "/" + workspace + suffix] = size_t(picture - pictures.data());
        }
    }
    // Each picture is taken once xfconf holds it anywhere: a later property
    // that fails leaves it named there, so it must stay on disk.
    for (const auto& [property, index] : targets) {
        Picture& picture = (*all)[index];
        GVariant* done = CallMethod("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty",
                              g_variant_new("(ssv)", "xfce4-desktop", property.c_str(),
                                            g_variant_new_string(picture.path.c_str())),
                              nullptr, error);
        if (done == nullptr) return false;
        g_variant_unref(done);
        picture.taken = true;
    }
    for (Picture& p : *all) p.taken = true;
    return true;
}

}  // namespace desktop
