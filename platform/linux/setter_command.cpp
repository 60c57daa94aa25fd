// setter_command.cpp - any program as the setter: --setter 'COMMAND {}',
// run with the picture's path for {} (or after its words), without a shell,
// once per update. It gets one picture, one map over the whole desktop.
#include "platform/linux/wallpaper.h"

namespace desktop {

namespace {

constexpr int CommandTimeoutMs = 60000;

std::vector<std::string> Words;  // the command's, as SplitCommand read them

}  // namespace

void UseCommand(const std::vector<std::string>& words) { Words = words; }

// CommandSet - the command run with the picture's path: false when it
// could not run, took longer than a minute, or ended with a status other
// than 0 ("NAME ended with status N").
bool CommandSet(std::vector<Picture>* pictures, const Settings&, std::string* error) {
    if (Words.empty() || pictures->empty()) {
        *error = "no command";
        return false;
    }
    const int status = RunChild(CommandFor(Words, pictures->at(0).path), CommandTimeoutMs, false, error);
    if (status != 0) {
        if (status > 0) *error = Words[0] + " ended with status " + std::to_string(status);
        return false;
    }
    pictures->at(0).taken = true;
    return true;
}

}  // namespace desktop
