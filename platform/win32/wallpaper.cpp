// wallpaper.cpp - the wallpaper service: "/w" and "/w once".
//
// The service is one thread with a hidden top-level window (hidden windows
// have no taskbar button, and only top-level windows hear of display
// changes, clock changes, resumes and the end of the session). Between
// updates it waits in GetMessage for the next timer or event; nothing polls.
// An update is the wallpaper core's (wallpaper::Update) over the home this
// file supplies: the shell's monitors and setter (wallpaper_setter.cpp),
// DIB sections to draw on, BMP files in %LOCALAPPDATA%\Terralume
// (wallpaper_files.cpp), the system clock. Each drawing buffer is let go
// once its file is written, so the process stays small while it waits.
//
// One service per user session: a named mutex in the session's namespace
// says one runs, and a second "/w" ends at once.
#include "platform/platform.h"
#include "platform/win32/clouds.h"
#include "platform/win32/wallpaper.h"

#include <cstring>

#include "display/display.h"
#include "ephemeris/time_scales.h"

namespace {

constexpr wchar_t ServiceMutexName[] = L"Local\\Terralume.Wallpaper";
constexpr wchar_t ServiceWindowTitle[] = L"Terralume wallpaper";

constexpr UINT_PTR UpdateTimer = 1;  // the regular update, at the next multiple of the interval
constexpr UINT_PTR SettleTimer = 2;  // an update once a burst of events has settled
bool SettleArmed = false;            // SettleTimer runs

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (Windows 10 1703 and later):
// every monitor's rectangle in physical pixels.
const HANDLE PerMonitorAwareV2 = reinterpret_cast<HANDLE>(intptr_t(-4));

// The process is made per-monitor DPI aware where Windows can, else system
// aware. An awareness set already (by the manifest) stays as it is.
void BecomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto setContext = user32 ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(
                                         GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                   : nullptr;
    if (setContext) {
        setContext(PerMonitorAwareV2);
        return;
    }
    SetProcessDPIAware();
}

// ---------------------------------------------------------------------------
// The home of the core.

struct DibSurface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
};

bool HomeMonitors(wallpaper::MonitorReading* reading, std::string*) {
    reading->monitors = WallpaperMonitors();
    return true;
}

// Each picture to its monitor, or the one over the virtual screen; false with
// the first refusal's words when the system did not take them all.
bool HomeSet(std::vector<wallpaper::Picture>* pictures, const wallpaper::Settings&, std::string* error) {
    bool all = true;
    for (wallpaper::Picture& p : *pictures) {
        std::string why;
        p.taken = SetWallpaperPicture(p, &why);
        if (!p.taken && all) *error = why + "; trying again at the next update";
        all = all && p.taken;
    }
    return all;
}

bool HomeFolder(std::string* folder, std::string* error) {
    const std::wstring made = WallpaperFolder();
    if (made.empty()) {
        *error = "the folder %LOCALAPPDATA%\\Terralume cannot be made; the wallpaper stays as it is";
        return false;
    }
    *folder = Narrow(made);
    return true;
}

bool HomeWrite(const std::string& path, const wallpaper::Picture& picture, std::string* why) {
    if (WriteWallpaperFile(Wide(path), picture.surface.pixels, picture.target.width, picture.target.height,
                           picture.surface.stride))
        return true;
    *why = "error " + std::to_string(GetLastError()) + "; the wallpaper stays as it is";
    return false;
}

bool HomeList(const std::string& folder, std::vector<std::string>* names) {
    return ListWallpaperFolder(Wide(folder), names);
}

void HomeRemove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// Milliseconds since 1970 of the system clock (UTC).
int64_t UnixMillisecondsNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;  // 100 ns since 1601
    return int64_t(ticks / 10000) - 11644473600000LL;
}

void HomeSay(const std::string& line) { WriteStandardError(("terralume.scr: " + line + "\n").c_str()); }

const wallpaper::Home Home = {HomeMonitors, HomeSet,   NewWallpaperSurface, FreeWallpaperSurface,
                              HomeFolder,   HomeWrite, HomeList,            HomeRemove,
                              "bmp",        '\\',      JulianDateNow,       UnixMillisecondsNow,
                              HomeSay,      nullptr,      &Win32CloudsHome()};

// Arms the regular update for the next multiple of the interval on the wall
// clock (a change of the clock comes as WM_TIMECHANGE).
void ArmUpdateTimer(HWND window) {
    const int64_t now = UnixMillisecondsNow();
    const int64_t next = wallpaper::NextUpdateSeconds(now / 1000, wallpaper::DefaultEveryMinutes) * 1000;
    SetTimer(window, UpdateTimer, UINT(next - now), nullptr);
}

// An update once a burst of events has settled: the first event of a burst
// starts the wait, the later ones join it.
void Settle(HWND window) {
    if (!SettleArmed) SetTimer(window, SettleTimer, wallpaper::SettleMilliseconds, nullptr);
    SettleArmed = true;
}

LRESULT CALLBACK ServiceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == SettleTimer || wParam == UpdateTimer) {
                KillTimer(window, SettleTimer);
                SettleArmed = false;
                UpdateWallpaper();
                ArmUpdateTimer(window);
            }
            return 0;
        case WM_DISPLAYCHANGE:
        case WM_TIMECHANGE:
        case WallpaperUpdateMessage:
            Settle(window);
            return 0;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMRESUMEAUTOMATIC) Settle(window);
            return TRUE;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: the process may be ended once this returns.
            if (wParam) DestroyWindow(window);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            KillTimer(window, UpdateTimer);
            KillTimer(window, SettleTimer);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateServiceWindow(HINSTANCE instance) {
    WNDCLASSW serviceClass = {};
    serviceClass.lpfnWndProc = ServiceWindowProc;
    serviceClass.hInstance = instance;
    serviceClass.lpszClassName = WallpaperWindowClass;
    if (!RegisterClassW(&serviceClass)) return nullptr;
    // Never shown: a hidden top-level window has no taskbar button.
    return CreateWindowExW(WS_EX_TOOLWINDOW, WallpaperWindowClass, ServiceWindowTitle, WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, instance, nullptr);
}

// What both modes do first: the module for the resources, physical pixels,
// and COM for the shell's wallpaper and the picture decoder.
bool StartWallpaper(HINSTANCE instance) {
    plat::ModuleInstance = reinterpret_cast<plat::Instance>(instance);
    BecomeDpiAware();
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

}  // namespace

// WriteStandardError - a line for whoever reads the program's standard
// error: a script or a test. A program started by Windows has none, and the
// text then goes nowhere.
void WriteStandardError(const char* text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(error, text, DWORD(std::strlen(text)), &written, nullptr);
}

// Wide - UTF-8 as UTF-16 (the system's own), empty for text that is none.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// Narrow - UTF-16 as UTF-8, for the core's names and messages.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// NewWallpaperSurface - a surface for the core to draw a picture on.
//
// Given:
//    width, height  the picture, pixels
//
// Returned:
//    surface        a memory surface like the screen with a DIB section of
//                   32-bit pixels (top row first, black) selected into it;
//                   on a display of 256 colours or fewer it reports them, so
//                   DrawWholeMap draws the classic style there
//    (function value) false, with nothing held, when it cannot be made
bool NewWallpaperSurface(int width, int height, wallpaper::Surface* surface) {
    *surface = wallpaper::Surface{};
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    auto* dib = new DibSurface{CreateCompatibleDC(nullptr), nullptr, nullptr};
    void* bits = nullptr;
    if (dib->dc) dib->bitmap = CreateDIBSection(dib->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib->bitmap || !bits) {
        if (dib->bitmap) DeleteObject(dib->bitmap);
        if (dib->dc) DeleteDC(dib->dc);
        delete dib;
        return false;
    }
    dib->previous = SelectObject(dib->dc, dib->bitmap);  // black: a new section is zero
    surface->dc = reinterpret_cast<plat::Surface>(dib->dc);
    surface->pixels = static_cast<const uint32_t*>(bits);
    surface->stride = width;
    surface->handle = dib;
    return true;
}

// FreeWallpaperSurface - lets a surface and its pixels go (GDI's drawing
// on it finished first).
void FreeWallpaperSurface(wallpaper::Surface* surface) {
    auto* dib = static_cast<DibSurface*>(surface->handle);
    if (dib) {
        GdiFlush();
        if (dib->previous) SelectObject(dib->dc, dib->previous);
        DeleteObject(dib->bitmap);
        DeleteDC(dib->dc);
        delete dib;
    }
    *surface = wallpaper::Surface{};
}

// WallpaperHome - the Windows home of the wallpaper's core.
const wallpaper::Home& WallpaperHome() { return Home; }

// UpdateWallpaper - one update of every monitor's picture.
//
// Returned (function value):
//    true when every picture was drawn, written and set
//
// Notes:
//    1. The core's update (wallpaper::Update) with the defaults: the
//       realistic style (the classic one on a display of 256 colours or
//       fewer), each map's fit by its monitor's shape, central meridian 0,
//       the Moon as the setting ShowMoon says. Per monitor where the shell
//       has per-monitor wallpapers, else one picture over the virtual screen
//       with each monitor's whole map at its place.
//    2. A picture that cannot be written leaves every monitor's wallpaper as
//       it is; one the system refuses is deleted. Either is tried afresh at
//       the next update, and each kind of fault is said once on standard
//       error until its step works again.
bool UpdateWallpaper() {
    wallpaper::Setter setter;
    setter.name = "the desktop";
    setter.wantsFiles = true;
    setter.layout = OpenDesktopWallpaper() ? wallpaper::Layout::PerMonitor : wallpaper::Layout::Spanned;
    const bool ok = wallpaper::Update(Home, setter, wallpaper::Settings{}) == wallpaper::UpdateResult::Set;
    CloseDesktopWallpaper();
    return ok;
}

// RunWallpaperOnce - "/w once": one update.
//
// Returned (function value):
//    the exit code: 0 when every picture was set, 1 otherwise
int RunWallpaperOnce(HINSTANCE instance) {
    const bool com = StartWallpaper(instance);
    const bool ok = UpdateWallpaper();
    if (com) CoUninitialize();
    return ok ? 0 : 1;
}

// RunWallpaperService - "/w": the wallpaper kept current until the session
// ends or the window is told to close.
//
// Returned (function value):
//    the exit code: 0 when the service ran and ended, or when one runs
//    already in the session; 1 when it could not start
//
// Notes:
//    1. An update at once, then at every multiple of DefaultEveryMinutes on
//       the wall clock; SettleMilliseconds after the first of a burst of
//       display changes (a monitor added, removed or resized), clock
//       changes, resumes from sleep or WallpaperUpdateMessage.
//    2. WM_CLOSE, and WM_ENDSESSION for an ending session, destroy the
//       window, and the process ends.
int RunWallpaperService(HINSTANCE instance) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ServiceMutexName);
    if (!mutex) return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 0;
    }
    const bool com = StartWallpaper(instance);
    SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
    int code = 1;
    if (HWND window = CreateServiceWindow(instance)) {
        UpdateWallpaper();
        ArmUpdateTimer(window);
        MSG message;
        BOOL got;
        while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        code = got == -1 ? 1 : 0;
    }
    if (com) CoUninitialize();
    CloseHandle(mutex);
    return code;
}
