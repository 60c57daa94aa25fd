// main.cpp - terralume.scr's entry point: the host runs the mode the
// command line asks for ("/s", "/c:HWND", "/p HWND", ...).
#include "platform/platform.h"
#include "platform/win32/host.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return RunScreenSaverHost(reinterpret_cast<plat::Instance>(instance), commandLine);
}
