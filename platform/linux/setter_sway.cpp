// setter_sway.cpp - the wallpaper on sway: `output "NAME" bg "FILE" fill`
// for each output's picture, over sway's IPC (sway_ipc.cpp), which shows it
// through the swaybg that sway runs itself.
#include "platform/linux/wallpaper.h"

#include <string>

namespace desktop {

namespace {

// A file name that sway takes as it stands: sway expands a background's
// path as a shell word, so nothing in it may mean anything to a shell.
bool PlainPath(const std::string& path) {
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
        if (!plain) return false;
    }
    return !path.empty();
}

// An output's name that goes between the quotes of a sway command as it
// stands: no quote, backslash, separator of commands (';' ','), variable
// ('$') or control character (a newline would end the command).
bool PlainName(const std::string& name) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == ';' || c == ',' || c == '$') {
            return false;
        }
    }
    return !name.empty();
}

}  // namespace

// SwaySet - `output "NAME" bg "FILE" fill` for each picture, in one command
// line; false when sway refuses any of them, or when an output's name
// cannot be put in a command (the others are still set).
bool SwaySet(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    std::string command, refused;
    for (const Picture& p : *pictures) {
        if (!PlainPath(p.path)) {
            *error = "the picture's path " + p.path + " has characters sway would expand";
            return false;
        }
        const std::string& name = p.target.monitors.at(0).name;
        if (!PlainName(name)) {
            if (refused.empty()) refused = name;
            continue;
        }
        if (!command.empty()) command += ";";
        command += "output \"" + name + "\" bg \"" + p.path + "\" fill";
    }
    if (!command.empty()) {
        std::string reply;
        if (!SwayCommand(command, &reply, error) || !ParseSwayResults(reply, error)) return false;
        for (Picture& p : *pictures) p.taken = PlainName(p.target.monitors.at(0).name);
        KeepCurrentPictures(*pictures);
    }
    if (!refused.empty()) {
        *error = "the output's name \"" + refused + "\" cannot be put in a sway command; its background is not set";
        return false;
    }
    return true;
}

}  // namespace desktop
