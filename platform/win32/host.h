// host.h - the Windows screen-saver host: the command line, the saver
// window in full screen or as a preview, closing on input, the message loop
// and the configuration dialog; and the desktop's wallpaper kept current
// ("/w", wallpaper.h). terralume.scr's WinMain is one call to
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
    HostWallpaper,       // w: the wallpaper kept current in the background
    HostWallpaperOnce,   // w once: one wallpaper update
    HostBadArgument,     // w followed by a word it does not take: exit 2
};

struct HostCommand {
    HostMode mode;
    uintptr_t window;      // the handle given (0 when none): owner, parent
    bool foregroundOwner;  // bare "c": the dialog is owned by the foreground window
    char word[24];         // HostBadArgument: the start of the word refused
};

// The mode and window of a screen saver's command line.
HostCommand ParseHostCommandLine(const char* commandLine);

// Everything terralume.scr does: reads the command line and runs that mode to its end.
int RunScreenSaverHost(plat::Instance instance, const char* commandLine);

// The pieces, for test programs that host the saver window.

// Makes the full-screen saver window.
plat::Window CreateFullScreenSaverWindow(plat::Instance instance);

// Makes the preview saver window in a parent window.
plat::Window CreatePreviewSaverWindow(plat::Instance instance, plat::Window parent);

// Runs the thread's message loop until the saver window is destroyed.
int RunHostMessageLoop();

// Tests only: back to the state at process start (the class stays registered).
void ResetHostState();

#endif
