// setter_mate.cpp - the wallpaper on MATE: org.mate.background's
// picture-filename (a path, not a URI) and picture-options. The picture
// spans the monitors with each one's whole map.
#include "platform/linux/wallpaper.h"

namespace desktop {

bool MateSet(std::vector<Picture>* pictures, const Settings& settings, std::string* error) {
    const std::vector<GsettingsKey> keys = {{"picture-options", PictureOptions(*pictures, settings)},
                                            {"picture-filename", pictures->at(0).path}};
    if (!GsettingsWrite("org.mate.background", keys, true, error)) return false;
    pictures->at(0).taken = true;
    return true;
}

}  // namespace desktop
