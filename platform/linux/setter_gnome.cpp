// setter_gnome.cpp - the wallpaper on GNOME (and Ubuntu, Budgie, Unity):
// org.gnome.desktop.background's picture-uri, picture-uri-dark (GNOME 42
// and later) and picture-options, and the lock screen's, in
// org.gnome.desktop.screensaver, alike. The picture spans the monitors with
// each one's whole map (Mutter's monitors, mutter_monitors.cpp).
#include "platform/linux/wallpaper.h"

namespace desktop {

// GnomeOpen - GNOME's settings can be written only over the session bus:
// false with a line saying so where there is none.
bool GnomeOpen(std::string* error) { return GsettingsReachable(error); }

// GnomeSet - the update's one picture as the desktop's and the lock screen's
// background; the lock screen's picture-options follows the desktop's.
bool GnomeSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error) {
    const Picture& picture = pictures->at(0);
    const std::string uri = FileUri(picture.path), options = PictureOptions(*pictures, settings);
    const std::vector<GsettingsKey> keys = {
        {"picture-options", options}, {"picture-uri", uri}, {"picture-uri-dark", uri}};
    if (!GsettingsWrite("org.gnome.desktop.background", keys, true, error)) return false;
    // The desktop names it now, whatever the lock screen's keys do.
    pictures->at(0).taken = true;
    if (!GsettingsWrite("org.gnome.desktop.screensaver", {{"picture-options", options}, {"picture-uri", uri}},
                        false, error)) {
        return false;
    }
    return true;
}

}  // namespace desktop
