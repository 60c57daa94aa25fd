// wallpaper_setter.cpp - setting the wallpaper's pictures, and the monitors
// they are drawn for.
//
// Where the shell offers per-monitor wallpapers (the DesktopWallpaper class
// of Windows 8 and later, served by Explorer), each monitor gets a picture of
// its own size. Elsewhere, or when the class cannot be had (another shell,
// Wine), one picture covers the virtual screen with a whole map on each
// monitor, set by SystemParametersInfo and spanned over the monitors.
//
// The process is per-monitor DPI aware (wallpaper.cpp), so every rectangle
// here is in physical pixels.
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <cwchar>

namespace {

// IDesktopWallpaper, as documented: IUnknown's three methods, then the
// interface's own in this order. Only the first nine of them are called;
// the slide show's and Enable stand as untyped entries to keep the layout.
struct DesktopWallpaper;
struct DesktopWallpaperMethods {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(DesktopWallpaper* self, REFIID iid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(DesktopWallpaper* self);
    ULONG(STDMETHODCALLTYPE* Release)(DesktopWallpaper* self);
    HRESULT(STDMETHODCALLTYPE* SetWallpaper)(DesktopWallpaper* self, LPCWSTR monitorId, LPCWSTR path);
    HRESULT(STDMETHODCALLTYPE* GetWallpaper)(DesktopWallpaper* self, LPCWSTR monitorId, LPWSTR* path);
    HRESULT(STDMETHODCALLTYPE* GetMonitorDevicePathAt)(DesktopWallpaper* self, UINT index, LPWSTR* monitorId);
    HRESULT(STDMETHODCALLTYPE* GetMonitorDevicePathCount)(DesktopWallpaper* self, UINT* count);
    HRESULT(STDMETHODCALLTYPE* GetMonitorRECT)(DesktopWallpaper* self, LPCWSTR monitorId, RECT* rect);
    HRESULT(STDMETHODCALLTYPE* SetBackgroundColor)(DesktopWallpaper* self, COLORREF color);
    HRESULT(STDMETHODCALLTYPE* GetBackgroundColor)(DesktopWallpaper* self, COLORREF* color);
    HRESULT(STDMETHODCALLTYPE* SetPosition)(DesktopWallpaper* self, int position);
    HRESULT(STDMETHODCALLTYPE* GetPosition)(DesktopWallpaper* self, int* position);
    void* SetSlideshow;
    void* GetSlideshow;
    void* SetSlideshowOptions;
    void* GetSlideshowOptions;
    void* AdvanceSlideshow;
    void* GetStatus;
    void* Enable;
};
struct DesktopWallpaper {
    const DesktopWallpaperMethods* methods;
};

// {C2CF3110-460E-4FC1-B9D0-8A1C0C9CC4BD}, the class; {B92B56A9-8B55-4E14-9A89-0199BBB6F93B}, the interface.
constexpr GUID DesktopWallpaperClass = {0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};
constexpr GUID DesktopWallpaperInterface = {0xB92B56A9, 0x8B55, 0x4E14, {0x9A, 0x89, 0x01, 0x99, 0xBB, 0xB6, 0xF9, 0x3B}};
constexpr int PositionStretch = 2;  // DWPOS_STRETCH: the picture made to fit the monitor exactly

constexpr wchar_t DesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t SpanStyle[] = L"22";  // WallpaperStyle: one picture over all the monitors

DesktopWallpaper* Shell = nullptr;  // open for one update
bool PositionChecked = false;       // SetPosition done (or not needed) in this update

// A short name for a monitor's id, stable from one update to the next: its
// 32-bit FNV-1a hash in hex.
std::wstring MonitorPrefix(const wchar_t* id) {
    uint32_t hash = 2166136261u;
    for (const wchar_t* c = id; *c; ++c) {
        hash ^= uint32_t(towlower(*c));
        hash *= 16777619u;
    }
    wchar_t text[24];
    std::swprintf(text, 24, L"monitor-%08x", hash);
    return text;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM data) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info) && info.rcMonitor.right > info.rcMonitor.left &&
        info.rcMonitor.bottom > info.rcMonitor.top)
        reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
    return TRUE;
}

// The one picture over the virtual screen, a map on each monitor.
WallpaperTarget VirtualScreenTarget() {
    WallpaperTarget target;
    target.prefix = L"desktop";
    int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    target.width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    target.height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (target.width <= 0 || target.height <= 0) {
        x = y = 0;
        target.width = GetSystemMetrics(SM_CXSCREEN);
        target.height = GetSystemMetrics(SM_CYSCREEN);
    }
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    for (RECT r : monitors) {
        OffsetRect(&r, -x, -y);
        RECT inside;
        const RECT whole = {0, 0, target.width, target.height};
        if (IntersectRect(&inside, &r, &whole)) target.maps.push_back(r);
    }
    if (target.maps.empty()) target.maps.push_back({0, 0, target.width, target.height});
    return target;
}

bool WriteDesktopValue(HKEY key, const wchar_t* name, const wchar_t* value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          DWORD((std::wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The picture over the virtual screen: the span style, then the picture.
bool SetSpannedPicture(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DesktopKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool styled = WriteDesktopValue(key, L"WallpaperStyle", SpanStyle) &&
                        WriteDesktopValue(key, L"TileWallpaper", L"0");
    RegCloseKey(key);
    return styled && SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(path.c_str()),
                                           SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

}  // namespace

// OpenDesktopWallpaper - the shell's per-monitor wallpapers, for one update.
//
// Returned (function value):
//    true when the DesktopWallpaper class answers (COM must be initialised
//    on the thread); false where it does not exist or cannot be reached, and
//    the pictures then go through SystemParametersInfo
bool OpenDesktopWallpaper() {
    CloseDesktopWallpaper();
    void* object = nullptr;
    if (FAILED(CoCreateInstance(DesktopWallpaperClass, nullptr, CLSCTX_ALL, DesktopWallpaperInterface, &object)) ||
        object == nullptr)
        return false;
    Shell = static_cast<DesktopWallpaper*>(object);
    return true;
}

// CloseDesktopWallpaper - lets the per-monitor wallpapers go, if open.
void CloseDesktopWallpaper() {
    if (Shell) Shell->methods->Release(Shell);
    Shell = nullptr;
    PositionChecked = false;
}

// WallpaperTargets - the pictures an update draws.
//
// Returned (function value):
//    with the per-monitor wallpapers open, one picture per attached monitor
//    at its size (prefix "monitor-" and a hash of its id), one map filling
//    it; otherwise (or when the shell names no monitor with a size) one
//    picture over the virtual screen (prefix "desktop") with a map on each
//    monitor, at the monitor's size and place, black between them
std::vector<WallpaperTarget> WallpaperTargets() {
    std::vector<WallpaperTarget> targets;
    UINT count = 0;
    if (Shell && SUCCEEDED(Shell->methods->GetMonitorDevicePathCount(Shell, &count))) {
        for (UINT i = 0; i < count; ++i) {
            LPWSTR id = nullptr;
            RECT rect = {};
            // A monitor that is known but not attached has no rectangle.
            if (SUCCEEDED(Shell->methods->GetMonitorDevicePathAt(Shell, i, &id)) && id &&
                Shell->methods->GetMonitorRECT(Shell, id, &rect) == S_OK && rect.right > rect.left &&
                rect.bottom > rect.top) {
                WallpaperTarget target;
                target.monitorId = id;
                target.prefix = MonitorPrefix(id);
                target.width = rect.right - rect.left;
                target.height = rect.bottom - rect.top;
                target.maps.push_back({0, 0, target.width, target.height});
                targets.push_back(target);
            }
            CoTaskMemFree(id);
        }
    }
    if (targets.empty()) {
        CloseDesktopWallpaper();
        targets.push_back(VirtualScreenTarget());
    }
    return targets;
}

// SetWallpaperPicture - one picture made the wallpaper.
//
// Given:
//    target  where it goes (WallpaperTargets)
//    path    the picture's full path
//
// Returned (function value):
//    true when the system took it
//
// Notes:
//    1. Per monitor: the position is made "stretch" first (once per update,
//       and only when it is another), then the monitor's picture is set.
//    2. Over the virtual screen: HKCU\Control Panel\Desktop gets
//       WallpaperStyle "22" (span) and TileWallpaper "0", then
//       SPI_SETDESKWALLPAPER sets the picture, stores it and tells the
//       running programs.
bool SetWallpaperPicture(const WallpaperTarget& target, const std::wstring& path) {
    if (target.monitorId.empty() || !Shell) return SetSpannedPicture(path);
    if (!PositionChecked) {
        int position = -1;
        if (FAILED(Shell->methods->GetPosition(Shell, &position)) || position != PositionStretch)
            Shell->methods->SetPosition(Shell, PositionStretch);
        PositionChecked = true;
    }
    return SUCCEEDED(Shell->methods->SetWallpaper(Shell, target.monitorId.c_str(), path.c_str()));
}
