// wallpaper.h - the desktop's wallpaper kept current while no saver runs.
//
// "terralume.scr /w" is a small background process without a visible
// window: it keeps every monitor's picture current (the wallpaper core,
// wallpaper/), at every fifth minute of the clock, soon after the monitors
// change, the clock is set or the machine wakes. "/w once" makes one update
// and ends. What is Windows's own is here: the service (wallpaper.cpp), the
// pictures' files (wallpaper_files.cpp), the setter (wallpaper_setter.cpp)
// and the start at logon that the settings dialog turns on and off
// (autostart.cpp). Included after platform/platform.h.
#ifndef TERRALUME_WIN32_WALLPAPER_H
#define TERRALUME_WIN32_WALLPAPER_H

#include <cstdint>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "wallpaper/wallpaper.h"

// The service's hidden window: how the settings dialog and a second
// instance find the running one.
inline constexpr wchar_t WallpaperWindowClass[] = L"TerralumeWallpaper";

// Posted to the service's window: update soon (the settings have changed).
inline constexpr UINT WallpaperUpdateMessage = WM_APP + 1;

// The service (wallpaper.cpp).
int RunWallpaperService(HINSTANCE instance);
int RunWallpaperOnce(HINSTANCE instance);
bool UpdateWallpaper();
void WriteStandardError(const char* text);

// The Windows home of the wallpaper's core: its files, desktop, surfaces
// and clock, as UpdateWallpaper hands them to wallpaper::Update.
const wallpaper::Home& WallpaperHome();

// A surface like the screen (a DIB section of 32-bit pixels, top row first,
// black), for the core; and letting it go.
bool NewWallpaperSurface(int width, int height, wallpaper::Surface* surface);
void FreeWallpaperSurface(wallpaper::Surface* surface);

// Text between the core's UTF-8 and the system's UTF-16.
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// The pictures' files (wallpaper_files.cpp).
std::wstring WallpaperFolder();
bool WriteWallpaperFile(const std::wstring& path, const uint32_t* pixels, int width, int height, int stride);
bool ListWallpaperFolder(const std::wstring& folder, std::vector<std::string>* names);

// The setter (wallpaper_setter.cpp): the shell's per-monitor wallpapers
// where it has them (each monitor its own picture), else one picture over
// the virtual screen through SystemParametersInfo (spanned).
bool OpenDesktopWallpaper();
void CloseDesktopWallpaper();
bool PerMonitorWallpapers();
std::vector<wallpaper::Monitor> WallpaperMonitors();
bool SetWallpaperPicture(const wallpaper::Picture& picture, std::string* error);

// The start at logon (autostart.cpp).
bool WallpaperStartsAtLogon();
bool KeepWallpaperCurrent(bool keep);

#endif
