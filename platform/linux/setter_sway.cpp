// setter_sway.cpp - the wallpaper on sway: `output "NAME" bg "FILE" fill`
// for each output's picture, over sway's IPC (sway_ipc.cpp), which shows it
// through the swaybg that sway runs itself.
#include "platform/linux/wallpaper.h"

#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace

// SwaySet - `output "NAME" bg "FILE" fill` for each picture, in one command
// line; false when sway refuses any of them.
bool SwaySet(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    std::string command;
    for (const Picture& p : *pictures) {
        if (!PlainPath(p.path)) {
            *error = "the picture's path " + p.path + " has characters sway would expand";
            return false;
        }
        const std::string& name = p.target.monitors.at(0).name;
        if (name.find_first_of("\"\\;,") != std::string::npos) continue;
        if (!command.empty()) command += ";";
        command += "output \"" + name + "\" bg \"" + p.path + "\" fill";
    }
    std::string reply;
    if (!SwayCommand(command, &reply, error)) return false;
    const nlohmann::json results = nlohmann::json::parse(reply, nullptr, false);
    if (!results.is_array()) {
        *error = "sway's answer is not a JSON array";
        return false;
    }
    for (const nlohmann::json& r : results) {
        if (!r.is_object() || !r.value("success", false)) {
            *error = "sway refused the background: " +
                     (r.is_object() ? r.value("error", std::string("no reason given")) : "no reason given");
            return false;
        }
    }
    for (Picture& p : *pictures) p.taken = true;
    return true;
}

}  // namespace desktop
