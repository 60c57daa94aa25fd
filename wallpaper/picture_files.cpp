// picture_files.cpp - the wallpaper's pictures on disk: a new name at every
// update, and two kept of each monitor.
//
// A picture is "NAME.MILLISECONDS.EXT" in the home's folder: the monitor's
// name (FilePart) and the wall clock in milliseconds since 1970, so a
// desktop never sees the name it already shows (some do not load a picture
// again under a name they know) and the names sort by time. After an update
// the picture just set and the one before it stay of each monitor (the
// desktop may still be showing the old one while it loads the new); the rest
// go. A temporary file beside one (NAME.MILLISECONDS.EXT and more, with or
// without a leading dot) left by an update that never finished goes once it
// is an hour old; a younger one may belong to an update running beside this.
#include "wallpaper/wallpaper.h"

#include <algorithm>
#include <map>

namespace wallpaper {

namespace {

constexpr int64_t HourMilliseconds = 3600 * 1000;

// The file of each name the last update of this process kept as the one
// just set: the one before, in the updates' own order, at the next prune.
std::map<std::string, std::string> LastKept;

// A file of the folder read as a picture's: false for any other file.
struct PictureName {
    std::string name;       // the monitor's part
    int64_t milliseconds;   // the stamp
    bool temporary;         // something follows the extension, or it starts with '.'
};

bool ReadPictureName(const std::string& file, const std::string& extension, PictureName* out) {
    size_t at = 0;
    out->temporary = false;
    if (!file.empty() && file[0] == '.') {
        out->temporary = true;
        at = 1;
    }
    const size_t firstDot = file.find('.', at);
    if (firstDot == std::string::npos || firstDot == at) return false;
    const size_t secondDot = file.find('.', firstDot + 1);
    if (secondDot == std::string::npos || secondDot == firstDot + 1 || secondDot - firstDot - 1 > 18) return false;
    const std::string stamp = file.substr(firstDot + 1, secondDot - firstDot - 1);
    if (stamp.find_first_not_of("0123456789") != std::string::npos) return false;
    if (file.compare(secondDot + 1, extension.size(), extension) != 0) return false;
    const size_t end = secondDot + 1 + extension.size();
    if (end < file.size()) {
        if (file[end] != '.') return false;
        out->temporary = true;
    }
    out->name = file.substr(at, firstDot - at);
    out->milliseconds = std::stoll(stamp);
    return true;
}

}  // namespace

// PicturePath - a picture's path for an update.
//
// Given:
//    folder        the pictures' folder
//    name          the picture's name (a monitor's FilePart, or "desktop")
//    milliseconds  the wall clock of the update, since 1970
//
// Returned (function value):
//    folder, the home's separator, NAME.MILLISECONDS.EXT
std::string PicturePath(const Home& home, const std::string& folder, const std::string& name,
                        int64_t milliseconds) {
    return folder + home.separator + name + "." + std::to_string(milliseconds) + "." + home.extension;
}

// PrunePictures - the folder after an update.
//
// Given:
//    folder           the pictures' folder
//    keep             the files (names, not paths) the desktop took now
//    others           true: the pictures of every name not among keep's go
//                     too (the update set every picture, so those monitors
//                     are gone)
//    nowMilliseconds  the wall clock
//
// Notes:
//    1. Of each name in keep, the file kept and the one before stay: the
//       one the last update of this process kept, else the newest other
//       picture of that name by its stamp. The others of that name are
//       removed, whatever their stamps: a clock set back (a clock set
//       right, a first NTP sync) leaves the picture just set and the one
//       shown before it standing, though later stamps lie in the folder.
//    2. Temporary files more than an hour old are removed; files that are
//       not the wallpaper's are left alone. A file that cannot be removed
//       now is tried again at the next update.
void PrunePictures(const Home& home, const std::string& folder, const std::vector<std::string>& keep,
                   bool others, int64_t nowMilliseconds) {
    std::vector<std::string> files;
    if (!home.listFolder(folder, &files)) return;
    const std::string extension = home.extension;
    std::map<std::string, std::vector<std::pair<int64_t, std::string>>> byName;
    std::map<std::string, std::string> kept;  // name -> the file kept
    for (const std::string& file : keep) {
        PictureName picture;
        if (ReadPictureName(file, extension, &picture) && !picture.temporary) kept[picture.name] = file;
    }
    for (const std::string& file : files) {
        PictureName picture;
        if (!ReadPictureName(file, extension, &picture)) continue;
        if (picture.temporary) {
            if (nowMilliseconds - picture.milliseconds > HourMilliseconds) {
                home.removeFile(folder + home.separator + file);
            }
            continue;
        }
        byName[picture.name].push_back({picture.milliseconds, file});
    }
    for (auto& [name, pictures] : byName) {
        const auto keptFile = kept.find(name);
        if (keptFile == kept.end()) {
            if (others) {
                for (const auto& p : pictures) home.removeFile(folder + home.separator + p.second);
            }
            continue;
        }
        // The one before stays: the one this process set last, else (a
        // process's first update) the newest other by its stamp.
        std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a > b; });
        std::string before;
        const auto last = LastKept.find(name);
        for (const auto& p : pictures) {
            if (last != LastKept.end() && p.second == last->second && p.second != keptFile->second) before = p.second;
        }
        for (const auto& p : pictures) {
            if (before.empty() && p.second != keptFile->second) before = p.second;
        }
        for (const auto& p : pictures) {
            if (p.second != keptFile->second && p.second != before) home.removeFile(folder + home.separator + p.second);
        }
    }
    for (const auto& [name, file] : kept) LastKept[name] = file;
}

}  // namespace wallpaper
