// kde_lock_screen.cpp - KDE Plasma's lock screen showing the wallpaper:
// the Image key of kscreenlockerrc's [Greeter][Wallpaper][org.kde.image]
// [General] group names the newest picture. The file is KConfig's: every
// other line stays as it was, and it is written whole through a temporary
// file renamed over it (its mode kept), so the lock screen never reads half
// of it.
#include "platform/linux/wallpaper.h"
#include "platform/portable/portable.h"

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace desktop {

namespace {

constexpr off_t KscreenlockerrcLimit = 1024 * 1024;  // bytes; a larger file is not KDE's
constexpr const char* ImageGroup = "[Greeter][Wallpaper][org.kde.image][General]";

bool LockScreenWanted = false;

// A value as KConfig writes it: backslash, newline, tab and carriage
// return escaped, a leading space kept as \s.
std::string KconfigValue(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\') text += "\\\\";
        else if (c == '\n') text += "\\n";
        else if (c == '\t') text += "\\t";
        else if (c == '\r') text += "\\r";
        else if (c == ' ' && i == 0) text += "\\s";
        else text += c;
    }
    return text;
}

bool IsGroupHeader(const std::string& line) { return !line.empty() && line[0] == '['; }

}  // namespace

void UseLockScreen(bool wanted) { LockScreenWanted = wanted; }
bool LockScreenUsed() { return LockScreenWanted; }

// KscreenlockerrcWithImage - the file's text with the lock screen's Image.
//
// Given:
//    text  kscreenlockerrc as it is (empty when there is none)
//    uri   the picture, as a file: URI
//
// Returned (function value):
//          the text with Image=URI in the image group: the group's Image
//          line replaced, else one added at the group's end, else the group
//          added at the end of the file; every other line as it was
std::string KscreenlockerrcWithImage(const std::string& text, const std::string& uri) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string entry = "Image=" + KconfigValue(uri);
    size_t group = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ImageGroup) {
            group = i;
            break;
        }
    }
    if (group == lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.push_back(ImageGroup);
        lines.push_back(entry);
    } else {
        size_t end = group + 1, last = group;  // the group's end, its last non-blank line
        bool replaced = false;
        for (; end < lines.size() && !IsGroupHeader(lines[end]); ++end) {
            const std::string& line = lines[end];
            if (line.compare(0, 6, "Image=") == 0 || line.compare(0, 6, "Image ") == 0) {
                lines[end] = entry;
                replaced = true;
            }
            if (!line.empty()) last = end;
        }
        if (!replaced) lines.insert(lines.begin() + std::ptrdiff_t(last + 1), entry);
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// KdeSetLockScreen - the lock screen's picture in kscreenlockerrc
// ($XDG_CONFIG_HOME, else ~/.config); false with why when the file cannot
// be read (anything but a regular file of at most 1 MiB) or written.
bool KdeSetLockScreen(const std::string& uri, std::string* error) {
    const std::string config = portable::UserFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) {
        *error = "there is no home folder for kscreenlockerrc";
        return false;
    }
    const std::string path = config + "/kscreenlockerrc";
    std::string text;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_size > KscreenlockerrcLimit) {
            *error = path + " is not a settings file: the lock screen's picture is not set";
            return false;
        }
        std::ifstream file(path, std::ios::binary);
        std::stringstream whole;
        whole << file.rdbuf();
        if (!file) {
            *error = "cannot read " + path;
            return false;
        }
        text = whole.str();
    }
    std::string why;
    if (!portable::MakeFolders(config) ||
        !portable::WriteWholeFile(path.c_str(), KscreenlockerrcWithImage(text, uri), &why)) {
        *error = "cannot write " + path + (why.empty() ? std::string() : ": " + why);
        return false;
    }
    return true;
}

}  // namespace desktop
