// command_line.cpp - the screen saver's command line, as the system and the
// control panel write it: "/s", "/c:1234", "/p 1234" and the like.
#include "platform/win32/host.h"

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '-' || c == '/'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The word after "w": nothing is the background wallpaper, "once" (either
// case, after blanks, "-" or "/") one update; anything else is refused, its
// first characters kept for the message.
void ReadWallpaperWord(const char* p, HostCommand* command) {
    while (IsSkipped(*p)) ++p;
    const char* end = p;
    while (*end != '\0' && !IsBlank(*end)) ++end;
    const char* rest = end;
    while (IsBlank(*rest)) ++rest;
    static const char Once[] = "once";
    bool once = end - p == 4;
    for (int i = 0; once && i < 4; ++i) once = Lower(p[i]) == Once[i];
    if (p == end) {
        command->mode = HostWallpaper;
    } else if (once && *rest == '\0') {
        command->mode = HostWallpaperOnce;
    } else {
        command->mode = HostBadArgument;
        size_t n = 0;
        for (const char* q = p; *q != '\0' && n + 1 < sizeof command->word; ++q) command->word[n++] = *q;
        command->word[n] = '\0';
    }
}

// A decimal handle at *text, 0 when there is none; the digits are consumed.
// Too many digits wrap around, giving a handle that is no window.
uintptr_t ReadHandle(const char* text) {
    uintptr_t value = 0;
    while (IsDigit(*text)) value = value * 10 + uintptr_t(*text++ - '0');
    return value;
}

}  // namespace

// ParseHostCommandLine - the mode and window of a screen saver's command line.
//
// Given:
//    commandLine  the arguments after the program name (WinMain's), or null
//
// Returned (function value):
//                 the command
//
// Notes:
//    1. Blanks, "-" and "/" before the letter are skipped, and the letter may
//       be of either case; a handle is decimal, after ':' for "c" and after
//       blanks for "p", "l" and "a" (0 when absent).
//    2. Only the first letter and its handle are read; nothing at all is
//       HostConfigure with no owner, a bare "c" one owned by the foreground
//       window.
//    3. "w" is Terralume's own letter, which Windows never passes to a saver:
//       alone it keeps the wallpaper current, "w once" makes one update, and
//       any other words after it are HostBadArgument, with the start of them
//       in word.
HostCommand ParseHostCommandLine(const char* commandLine) {
    HostCommand command = {HostConfigure, 0, false, {}};
    const char* p = commandLine ? commandLine : "";
    while (IsSkipped(*p)) ++p;
    if (*p == '\0') return command;

    const char letter = Lower(*p);
    ++p;
    switch (letter) {
        case 's':
            command.mode = HostFullScreen;
            break;
        case 'c':
            if (*p == ':') {
                command.window = ReadHandle(p + 1);
            } else {
                command.foregroundOwner = true;
            }
            break;
        case 'p':
        case 'l':
        case 'a':
            command.mode = letter == 'a' ? HostPasswordChange : HostPreview;
            while (IsBlank(*p)) ++p;
            command.window = ReadHandle(p);
            break;
        case 'w':
            ReadWallpaperWord(p, &command);
            break;
        default:
            command.mode = HostBadCommand;
            break;
    }
    return command;
}
