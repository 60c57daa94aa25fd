// wallpaper.cpp - the wallpaper service: "/w" and "/w once".
//
// The service is one thread with a hidden top-level window (hidden windows
// have no taskbar button, and only top-level windows hear of display
// changes, resumes and the end of the session). Between updates it waits in
// GetMessage for the next timer or event; nothing polls. An update draws
// every picture with DrawWholeMap, writes it, sets it, and then lets every
// drawing buffer go, so the process stays small while it waits.
//
// One service per user session: a named mutex in the session's namespace
// says one runs, and a second "/w" ends at once.
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <cstring>
#include <ctime>

#include "display/display.h"
#include "ephemeris/time_scales.h"

namespace {

constexpr wchar_t ServiceMutexName[] = L"Local\\Terralume.Wallpaper";
constexpr wchar_t ServiceWindowTitle[] = L"Terralume wallpaper";

constexpr UINT_PTR UpdateTimer = 1;   // the regular update
constexpr UINT_PTR SettleTimer = 2;   // an update soon after an event
constexpr UINT UpdateInterval = 5 * 60 * 1000;  // milliseconds
// After a display change or a resume: the monitors and the shell settle
// first, and a burst of changes makes one update.
constexpr UINT SettleDelay = 1000;  // milliseconds

// What went wrong in an update, each said once until an update succeeds.
enum Fault : unsigned { FaultDraw = 1, FaultWrite = 2, FaultSet = 4 };
unsigned FaultsSaid = 0;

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

void SayFault(unsigned fault, const char* text) {
    if (FaultsSaid & fault) return;
    FaultsSaid |= fault;
    WriteStandardError(text);
}

LRESULT CALLBACK ServiceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == SettleTimer) {
                KillTimer(window, SettleTimer);
                UpdateWallpaper();
                SetTimer(window, UpdateTimer, UpdateInterval, nullptr);  // the next one counts from now
            } else if (wParam == UpdateTimer) {
                UpdateWallpaper();
            }
            return 0;
        case WM_DISPLAYCHANGE:
        case WallpaperUpdateMessage:
            SetTimer(window, SettleTimer, SettleDelay, nullptr);
            return 0;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMRESUMEAUTOMATIC) SetTimer(window, SettleTimer, SettleDelay, nullptr);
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

// DrawWallpaperPicture - a target's picture for a Julian date.
//
// Given:
//    target       the picture's size and where its maps go
//    julianDate   the time of the maps, Julian date, UT
//
// Returned:
//    picture      a memory surface like the screen holding the picture:
//                 target.width by target.height 32-bit pixels, top row
//                 first; free it with FreeWallpaperPicture
//    (function value) false, with nothing held, when the surface cannot be
//                 made or a map cannot be drawn
//
// Notes:
//    1. The realistic style at each monitor's size, central meridian 0,
//       stretched, the Moon as the setting ShowMoon says, no text. On a
//       display of 256 colours or fewer DrawWholeMap draws the classic style
//       instead: a memory surface reports the screen's colours.
//    2. Each map is drawn with the surface's origin moved to its monitor and
//       clipped to it, so a Moon at a monitor's edge stays on that monitor;
//       the rest of the picture is black.
bool DrawWallpaperPicture(const WallpaperTarget& target, double julianDate, WallpaperPicture* picture) {
    *picture = WallpaperPicture{};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = target.width;
    info.bmiHeader.biHeight = -target.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    picture->dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    if (picture->dc && target.width > 0 && target.height > 0)
        picture->bitmap = CreateDIBSection(picture->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture->bitmap || !bits) {
        FreeWallpaperPicture(picture);
        return false;
    }
    picture->previous = SelectObject(picture->dc, picture->bitmap);
    picture->pixels = static_cast<uint32_t*>(bits);  // black: a new section is zero
    const plat::Surface surface = reinterpret_cast<plat::Surface>(picture->dc);
    MapOptions options;
    MapOptionsFromSetting(&options);
    options.style = MapStyle::Realistic;
    bool drawn = true;
    for (const RECT& map : target.maps) {
        HRGN clip = CreateRectRgn(map.left, map.top, map.right, map.bottom);
        SelectClipRgn(picture->dc, clip);
        DeleteObject(clip);
        SetViewportOrgEx(picture->dc, map.left, map.top, nullptr);
        drawn = DrawWholeMap(surface, map.right - map.left, map.bottom - map.top, options, julianDate) && drawn;
    }
    SetViewportOrgEx(picture->dc, 0, 0, nullptr);
    SelectClipRgn(picture->dc, nullptr);
    GdiFlush();
    if (!drawn) FreeWallpaperPicture(picture);
    return drawn;
}

// FreeWallpaperPicture - lets a picture's surface and pixels go.
void FreeWallpaperPicture(WallpaperPicture* picture) {
    if (picture->dc && picture->previous) SelectObject(picture->dc, picture->previous);
    if (picture->bitmap) DeleteObject(picture->bitmap);
    if (picture->dc) DeleteDC(picture->dc);
    *picture = WallpaperPicture{};
}

// UpdateWallpaper - one update of every monitor's picture.
//
// Returned (function value):
//    true when every picture was drawn, written and set
//
// Notes:
//    1. Each picture is drawn, written under a new name and set in turn,
//       and its buffer is freed before the next is drawn. A picture that
//       cannot be written is not set: the monitor keeps the wallpaper it
//       has. A picture the system refuses is deleted. Either is tried
//       afresh at the next update.
//    2. After a picture is set, the older pictures of its monitor are
//       pruned to one. At the end the whole map's pictures are released.
bool UpdateWallpaper() {
    const double julianDate = JulianDateNow();
    OpenDesktopWallpaper();
    const std::vector<WallpaperTarget> targets = WallpaperTargets();
    const std::wstring folder = WallpaperFolder();
    bool ok = true;
    for (const WallpaperTarget& target : targets) {
        if (folder.empty()) {
            SayFault(FaultWrite, "terralume.scr: the folder %LOCALAPPDATA%\\Terralume cannot be made; "
                                 "the wallpaper stays as it is\n");
            ok = false;
            break;
        }
        WallpaperPicture picture;
        if (!DrawWallpaperPicture(target, julianDate, &picture)) {
            SayFault(FaultDraw, "terralume.scr: the wallpaper's picture could not be drawn\n");
            ok = false;
            continue;
        }
        std::wstring path;
        const bool written =
            WriteWallpaperFile(folder, target.prefix, picture.pixels, target.width, target.height, &path);
        FreeWallpaperPicture(&picture);
        if (!written) {
            SayFault(FaultWrite, "terralume.scr: the wallpaper's picture could not be written to "
                                 "%LOCALAPPDATA%\\Terralume; the wallpaper stays as it is\n");
            ok = false;
            continue;
        }
        if (!SetWallpaperPicture(target, path)) {
            SayFault(FaultSet, "terralume.scr: the system did not take the wallpaper; trying again at "
                               "the next update\n");
            DeleteFileW(path.c_str());
            ok = false;
            continue;
        }
        PruneWallpaperFiles(folder, target.prefix, path);
    }
    ReleaseWholeMap();
    CloseDesktopWallpaper();
    if (ok) FaultsSaid = 0;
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
//    1. An update at once, then every UpdateInterval; SettleDelay after a
//       display change (a monitor added, removed or resized), a resume from
//       sleep or WallpaperUpdateMessage, after which the interval counts
//       afresh.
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
        SetTimer(window, UpdateTimer, UpdateInterval, nullptr);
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
