// setter_cinnamon.cpp - the wallpaper on Cinnamon:
// org.cinnamon.desktop.background's picture-uri and picture-options. The
// picture spans the monitors with each one's whole map.
#include "platform/linux/wallpaper.h"

namespace desktop {

bool CinnamonSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error) {
    const std::vector<GsettingsKey> keys = {{"picture-options", PictureOptions(*pictures, settings)},
                                            {"picture-uri", FileUri(pictures->at(0).path)}};
    if (!GsettingsWrite("org.cinnamon.desktop.background", keys, true, error)) return false;
    pictures->at(0).taken = true;
    return true;
}

}  // namespace desktop
