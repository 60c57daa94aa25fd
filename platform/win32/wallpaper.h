// wallpaper.h - the desktop's wallpaper kept current while no saver runs.
//
// "terralume.scr /w" is a small background process without a visible
// window: it draws the whole map for every monitor, writes the pictures to
// %LOCALAPPDATA%\Terralume\ and sets them as the wallpaper, then does it
// again every five minutes, at once when the monitors change and after the
// machine wakes. "/w once" makes one update and ends. The pictures come from
// DrawWholeMap; what is Windows's own is here: the service (wallpaper.cpp),
// the pictures' files (wallpaper_files.cpp), the setter
// (wallpaper_setter.cpp) and the start at logon that the settings dialog
// turns on and off (autostart.cpp). Included after platform/platform.h.
#ifndef TERRALUME_WIN32_WALLPAPER_H
#define TERRALUME_WIN32_WALLPAPER_H

#include <cstdint>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The service's hidden window: how the settings dialog and a second
// instance find the running one.
inline constexpr wchar_t WallpaperWindowClass[] = L"TerralumeWallpaper";

// Posted to the service's window: update soon (the settings have changed).
inline constexpr UINT WallpaperUpdateMessage = WM_APP + 1;

// One picture to set: a monitor's, or one over the whole virtual screen.
struct WallpaperTarget {
    std::wstring monitorId;  // the per-monitor setter's id; empty: the virtual screen
    std::wstring prefix;     // the start of its files' names
    int width = 0, height = 0;  // the picture, pixels
    std::vector<RECT> maps;  // where a whole map goes in it: one per monitor
};

// A target's picture on a memory surface like the screen.
struct WallpaperPicture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* pixels = nullptr;  // width by height, 32 bits each, top row first
};

// The service (wallpaper.cpp).
int RunWallpaperService(HINSTANCE instance);
int RunWallpaperOnce(HINSTANCE instance);
bool UpdateWallpaper();
bool DrawWallpaperPicture(const WallpaperTarget& target, double julianDate, WallpaperPicture* picture);
void FreeWallpaperPicture(WallpaperPicture* picture);
void WriteStandardError(const char* text);

// The pictures' files (wallpaper_files.cpp).
std::wstring WallpaperFolder();
bool WriteWallpaperFile(const std::wstring& folder, const std::wstring& prefix, const uint32_t* pixels,
                        int width, int height, std::wstring* path);
void PruneWallpaperFiles(const std::wstring& folder, const std::wstring& prefix, const std::wstring& keep);

// The setter (wallpaper_setter.cpp).
bool OpenDesktopWallpaper();
void CloseDesktopWallpaper();
std::vector<WallpaperTarget> WallpaperTargets();
bool SetWallpaperPicture(const WallpaperTarget& target, const std::wstring& path);

// The start at logon (autostart.cpp).
bool WallpaperStartsAtLogon();
bool KeepWallpaperCurrent(bool keep);

#endif
