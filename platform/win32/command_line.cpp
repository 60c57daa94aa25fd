// command_line.cpp - the screen saver's command line, as the system and the
// control panel write it: "/s", "/c:1234", "/p 1234" and the like.
#include "platform/win32/host.h"

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '-' || c == '/'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
HostCommand ParseHostCommandLine(const char* commandLine) {
    HostCommand command = {HostConfigure, 0, false};
    const char* p = commandLine ? commandLine : "";
    while (IsSkipped(*p)) ++p;
    if (*p == '\0') return command;

    const char letter = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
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
        default:
            command.mode = HostBadCommand;
            break;
    }
    return command;
}
