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
// here is in physical pixels. What is drawn for the monitors, and the files,
// are the wallpaper core's (wallpaper/).
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <cstdio>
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

wallpaper::Monitor MonitorAt(const RECT& rect, const std::string& name) {
    wallpaper::Monitor m;
    m.name = name;
    m.x = rect.left;
    m.y = rect.top;
    m.width = rect.right - rect.left;
    m.height = rect.bottom - rect.top;
    return m;
}

// The monitors of the virtual screen, for the one picture over it; the
// screen itself when none can be enumerated.
std::vector<wallpaper::Monitor> VirtualScreenMonitors() {
    std::vector<RECT> rects;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&rects));
    std::vector<wallpaper::Monitor> monitors;
    for (const RECT& r : rects) monitors.push_back(MonitorAt(r, "monitor" + std::to_string(monitors.size())));
    if (monitors.empty()) {
        const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        monitors.push_back(MonitorAt(screen, "screen"));
    }
    return monitors;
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
//    on the thread) and names an attached monitor; false where it does not
//    exist, cannot be reached or names none, and the pictures then go
//    through SystemParametersInfo
bool OpenDesktopWallpaper() {
    CloseDesktopWallpaper();
    void* object = nullptr;
    if (FAILED(CoCreateInstance(DesktopWallpaperClass, nullptr, CLSCTX_ALL, DesktopWallpaperInterface, &object)) ||
        object == nullptr)
        return false;
    Shell = static_cast<DesktopWallpaper*>(object);
    if (WallpaperMonitors().empty() || !Shell) {
        CloseDesktopWallpaper();
        return false;
    }
    return true;
}

// CloseDesktopWallpaper - lets the per-monitor wallpapers go, if open.
void CloseDesktopWallpaper() {
    if (Shell) Shell->methods->Release(Shell);
    Shell = nullptr;
    PositionChecked = false;
}

// PerMonitorWallpapers - whether this update sets a picture per monitor.
//
// Returned (function value):
//    true while the per-monitor wallpapers are open (OpenDesktopWallpaper);
//    the pictures are then drawn per monitor, else one over the virtual
//    screen, spanned
bool PerMonitorWallpapers() { return Shell != nullptr; }

// WallpaperMonitors - the monitors an update draws for.
//
// Returned (function value):
//    with the per-monitor wallpapers open, every attached monitor at its
//    rectangle, named "monitor-" and a hash of its id (the files' prefix),
//    its id as the shell names it (none when it names none); otherwise every
//    monitor of the virtual screen at its place, for one picture spanned
//    over them
std::vector<wallpaper::Monitor> WallpaperMonitors() {
    std::vector<wallpaper::Monitor> monitors;
    UINT count = 0;
    if (Shell && SUCCEEDED(Shell->methods->GetMonitorDevicePathCount(Shell, &count))) {
        for (UINT i = 0; i < count; ++i) {
            LPWSTR id = nullptr;
            RECT rect = {};
            // A monitor that is known but not attached has no rectangle.
            if (SUCCEEDED(Shell->methods->GetMonitorDevicePathAt(Shell, i, &id)) && id &&
                Shell->methods->GetMonitorRECT(Shell, id, &rect) == S_OK && rect.right > rect.left &&
                rect.bottom > rect.top) {
                wallpaper::Monitor m = MonitorAt(rect, Narrow(MonitorPrefix(id)));
                m.id = Narrow(id);
                monitors.push_back(m);
            }
            CoTaskMemFree(id);
        }
    }
    if (!Shell) monitors = VirtualScreenMonitors();
    return monitors;
}

// SetWallpaperPicture - one picture made the wallpaper.
//
// Given:
//    picture  its file, and the monitor it was drawn for
//
// Returned (function value):
//    true when the system took it; false with what it said
//
// Notes:
//    1. Per monitor: the position is made "stretch" first (once per update,
//       and only when it is another; the picture is the monitor's size),
//       then the monitor's picture is set.
//    2. Over the virtual screen: HKCU\Control Panel\Desktop gets
//       WallpaperStyle "22" (span) and TileWallpaper "0", then
//       SPI_SETDESKWALLPAPER sets the picture, stores it and tells the
//       running programs.
bool SetWallpaperPicture(const wallpaper::Picture& picture, std::string* error) {
    const std::wstring path = Wide(picture.path);
    const std::string id = picture.target.monitors.size() == 1 ? picture.target.monitors[0].id : std::string();
    if (id.empty() || !Shell) {
        if (SetSpannedPicture(path)) return true;
        *error = "the system did not take the picture (SystemParametersInfo, error " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!PositionChecked) {
        int position = -1;
        if (FAILED(Shell->methods->GetPosition(Shell, &position)) || position != PositionStretch)
            Shell->methods->SetPosition(Shell, PositionStretch);
        PositionChecked = true;
    }
    const HRESULT result = Shell->methods->SetWallpaper(Shell, Wide(id).c_str(), path.c_str());
    if (SUCCEEDED(result)) return true;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    *error = std::string("the shell did not take the picture (SetWallpaper, ") + code + ")";
    return false;
}
