// command_line_fuzzer.cpp - the command lines of both homes over any words:
// the Linux program's options (options::ParseCommandLine, with the
// XSCREENSAVER_WINDOW value; render's and the wallpaper's values in range) and the Windows screen saver's
// (ParseHostCommandLine).
//
// Input: words separated by NULs. The first word is also the value of
// XSCREENSAVER_WINDOW; the whole input, NULs as blanks, is the .scr's
// command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/options.h"
#include "platform/win32/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "terralume");
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    words.push_back(current);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    options::CommandLine line;
    std::string error;
    const char* variable = words.size() > 1 ? words[1].c_str() : nullptr;
    if (options::ParseCommandLine(int(words.size()), argv.data(), variable, &line, &error)) {
        if (line.mode == options::ModeRender && !line.help && !line.version) {
            if (line.output.empty() || line.width < 1 || line.height < 1 ||
                line.width > options::MaxImageSide || line.height > options::MaxImageSide)
                std::abort();
            if (line.colours != 256 && line.colours != 16 && line.colours != 1) std::abort();
        }
        if ((line.mode == options::ModeWindowId || line.haveWindowId) && line.windowId == 0)
            std::abort();
        // A note on an option without effect is one line, at any depth.
        for (int depth : {32, 8, 4, 1}) {
            for (const std::string& note : options::NotApplied(line, depth)) {
                if (note.empty() || note.find_first_of("\n\r") != std::string::npos) std::abort();
            }
        }
        if (line.mode == options::ModeWallpaper && !line.help && !line.version) {
            if (line.wallpaperEvery < 1 || line.wallpaperEvery > 60) std::abort();
            if (!line.wallpaperHome && !(line.centre >= -180 && line.centre <= 180)) std::abort();
            // --enable, --disable and --autostart stand alone; --status takes --setter alone.
            if (line.wallpaperService != options::ServiceRun &&
                (line.wallpaperOnce ||
                 (line.wallpaperService != options::ServiceStatus && !line.wallpaperSetter.empty())))
                std::abort();
        }
    } else if (error.empty() || error.find_first_of("\n\r") != std::string::npos ||
               error.size() > 400) {
        std::abort();  // a refusal is one short line, whatever the words
    }

    std::string scr(reinterpret_cast<const char*>(data), size);
    for (char& c : scr)
        if (c == '\0') c = ' ';
    const HostCommand command = ParseHostCommandLine(scr.c_str());
    if (command.mode < HostBadCommand || command.mode > HostBadArgument) std::abort();
    if (command.word[sizeof command.word - 1] != '\0') std::abort();
    return 0;
}
