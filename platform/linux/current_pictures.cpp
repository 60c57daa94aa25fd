// current_pictures.cpp - a path per output that always names its newest
// picture, for what shows the wallpaper outside the desktop (swaylock's
// -i OUTPUT:PATH): PICTURES/current-OUTPUT.png beside the pictures, a hard
// link to the picture just set (a copy where the folder takes no links),
// put in place by rename, so a reader sees the old picture or the new one,
// never half of one. The pictures' pruning leaves these names alone.
#include "platform/linux/wallpaper.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace desktop {

// CurrentPicturePath - the stable path of an output's newest picture.
//
// Given:
//    folder  the pictures' folder
//    output  the output's name, as the compositor names it
std::string CurrentPicturePath(const std::string& folder, const std::string& output) {
    return folder + "/current-" + wallpaper::FilePart(output) + ".png";
}

// KeepCurrentPictures - after an update was taken, each output's stable path
// names its picture now (by the output's name; byPlace: by its place in the
// desktop's layout, "at-X-Y", as KDE Plasma's wallpaper plugin finds its
// screen's). A failure is said on standard error and is not the update's:
// the desktop shows the picture either way.
void KeepCurrentPictures(const std::vector<Picture>& pictures, bool byPlace) {
    for (const Picture& p : pictures) {
        if (!p.taken || p.path.empty()) continue;
        const std::string folder = std::filesystem::path(p.path).parent_path().string();
        for (const Monitor& m : p.target.monitors) {
            const std::string name =
                byPlace ? "at-" + std::to_string(m.x) + "-" + std::to_string(m.y) : m.name;
            const std::string current = CurrentPicturePath(folder, name);
            const std::string temporary = folder + "/.current-" + wallpaper::FilePart(name) + ".png.new";
            unlink(temporary.c_str());
            std::error_code failed;
            if (link(p.path.c_str(), temporary.c_str()) != 0) {
                std::filesystem::copy_file(p.path, temporary, failed);
            }
            if (!failed && std::rename(temporary.c_str(), current.c_str()) == 0) continue;
            unlink(temporary.c_str());
            std::fprintf(stderr, "terralume: cannot keep %s: %s\n", current.c_str(),
                         failed ? failed.message().c_str() : "rename failed");
        }
    }
}

}  // namespace desktop
