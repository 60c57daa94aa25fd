// host.h - the Windows screen-saver host: the command line, the saver
// window in full screen or as a preview, closing on input, the message loop
// and the configuration dialog. terralume.scr's WinMain is one call to
// RunScreenSaverHost; test programs use the pieces to host the saver window
// themselves.
//
// HostDefaultProc, PreviewMode, ModuleInstance and SaverWindow (platform.h)
// are defined here.
#ifndef TERRALUME_WIN32_HOST_H
#define TERRALUME_WIN32_HOST_H

#include <cstdint>

#include "platform/platform.h"

// What the command line asks for.
enum HostMode {
    HostBadCommand,      // a letter that names no mode: exit -1
    HostFullScreen,      // s
    HostConfigure,       // c, c:HWND, or nothing at all
    HostPreview,         // p HWND, l HWND
    HostPasswordChange,  // a HWND
};

struct HostCommand {
    HostMode mode;
    uintptr_t window;      // the handle given (0 when none): owner, parent
    bool foregroundOwner;  // bare "c": the dialog is owned by the foreground window
};

// ParseHostCommandLine - the mode and window of a screen saver's command line.
//
// Given: commandLine  the arguments after the program name (WinMain's), may be null
// Returned:           the command. Blanks, "-" and "/" before the letter are
//                     skipped and the letter may be of either case; a handle
//                     is decimal, after ':' for "c" and after blanks for
//                     "p", "l" and "a" (0 when absent). Only the first letter
//                     and its handle are read; nothing at all is HostConfigure
//                     with no owner.
HostCommand ParseHostCommandLine(const char* commandLine);

// RunScreenSaverHost - everything terralume.scr does: parses the command
// line and runs that mode to its end.
//
// Given: instance     the program's module (becomes ModuleInstance)
//        commandLine  as for ParseHostCommandLine
// Returned:           the process's exit code: 0 when a saver window closed or
//                     found one already running, the dialog's EndDialog value
//                     for the dialog, -1 for a bad letter, an invalid preview
//                     window or a saver window that could not be made.
int RunScreenSaverHost(plat::Instance instance, const char* commandLine);

// The pieces, for test programs that host the saver window. Each sets
// ModuleInstance and PreviewMode; the window is SaverWindow from its first
// message on. The full-screen window is brought to the foreground and hides
// the cursor. Both return null when the window cannot be made (for the
// preview also when parent is no window).
plat::Window CreateFullScreenSaverWindow(plat::Instance instance);
plat::Window CreatePreviewSaverWindow(plat::Instance instance, plat::Window parent);

// Runs the thread's message loop until the saver window is destroyed;
// returns WM_QUIT's code (0).
int RunHostMessageLoop();

// Tests only: back to the state at process start (the class stays registered).
void ResetHostState();

#endif
