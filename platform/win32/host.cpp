// host.cpp - the screen-saver host: the saver window class, the full-screen
// and preview windows, closing on input, the messages kept from the saver's
// procedure, the message loop and the configuration dialog.
//
// Everything runs on the process's one thread. The state below lives as
// long as the process.
#include "platform/platform.h"
#include "platform/win32/clouds.h"
#include "platform/win32/host.h"

#include "display/display.h"

#include <cstdlib>
#include <string>

#include "resources/resource_ids.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/wallpaper.h"

namespace plat {
int PreviewMode = 0;
Instance ModuleInstance = nullptr;
Window SaverWindow = nullptr;
}  // namespace plat

namespace {

constexpr char SaverClassName[] = "WindowsScreenSaverClass";
constexpr char FullScreenTitle[] = "Screen Saver";
constexpr char PreviewTitle[] = "Preview";

// A pointer move of more than this many pixels (horizontal plus vertical)
// from the first position seen closes the full-screen saver.
constexpr int MouseMoveTolerance = 4;

// The status line's font on the full-screen window's own device context
// (CS_OWNDC keeps it selected between GetDC calls): a TrueType face that
// every Windows has, its character height a sixtieth of the window's height
// as the Linux program sizes its line, and its cell at least as tall as the
// context's own font's. Selected before the saver measures its line at
// WM_CREATE, so LineHeight is this font's; deleted after WM_DESTROY. The
// preview, which has no status line, keeps the context's own font.
constexpr char StatusFontFace[] = "Arial";
constexpr int ScreenLinesPerTextLine = 60;
HFONT StatusFont = nullptr;
HGDIOBJ FontBeforeStatusFont = nullptr;

bool ClassRegistered = false;
bool Closing = false;             // WM_CLOSE posted or received
bool MousePositionSeen = false;   // FirstMousePosition holds the first move's place
POINT FirstMousePosition = {0, 0};

using win32::Wnd;
plat::Window PlatWindow(HWND window) { return reinterpret_cast<plat::Window>(window); }
HINSTANCE Module() { return reinterpret_cast<HINSTANCE>(plat::ModuleInstance); }

// Full screen ends at the first sign of the user; once is enough.
void CloseSaver(HWND window) {
    if (Closing) return;
    Closing = true;
    PostMessageA(window, WM_CLOSE, 0, 0);
}

bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// The system commands a full-screen saver refuses: starting the screen
// saver again, and switching to another window.
bool IsRefusedSysCommand(WPARAM command) {
    switch (command & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_TASKLIST:
            return true;
        default:
            return false;
    }
}

// KeptFromSaver - whether the host answers a message itself instead of
// passing it to ScreenSaverProc.
//
// Given: window, message, wParam, lParam  the message
// Returned: true with *result set when the message is the host's: the title
//           is never changed; in full screen the refused system commands are
//           dropped; in preview help and context menus go to the parent
//           window; once closing, timer, paint and input messages get the
//           default handling only.
bool KeptFromSaver(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (message == WM_SETTEXT) return true;
    if (!plat::PreviewMode && message == WM_SYSCOMMAND && IsRefusedSysCommand(wParam)) return true;
    if (plat::PreviewMode && (message == WM_HELP || message == WM_CONTEXTMENU)) {
        PostMessageA(GetParent(window), message, wParam, lParam);
        return true;
    }
    if (Closing && (message == WM_TIMER || message == WM_PAINT || IsInput(message))) {
        *result = DefWindowProcA(window, message, wParam, lParam);
        return true;
    }
    return false;
}

// A font of the status line's face: height as CreateFontA reads it (below
// 0 the character height, above 0 the cell height).
HFONT MakeStatusFont(int height) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, StatusFontFace);
}

// Selects StatusFont into the full-screen window's own context; where it
// cannot be made the context keeps its own font.
void SelectStatusFont(HWND window) {
    if (plat::PreviewMode || StatusFont) return;
    const HDC dc = GetDC(window);
    TEXTMETRICA own = {};
    const bool measured = GetTextMetricsA(dc, &own) != 0;
    RECT client = {};
    GetClientRect(window, &client);
    HFONT font = MakeStatusFont(-((client.bottom - client.top) / ScreenLinesPerTextLine));
    HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA scaled = {};
    if (font && measured && GetTextMetricsA(dc, &scaled) && scaled.tmHeight < own.tmHeight) {
        // Smaller than the context's own font: that font's cell height.
        SelectObject(dc, before);
        DeleteObject(font);
        font = MakeStatusFont(own.tmHeight);
        before = font ? SelectObject(dc, font) : nullptr;
    }
    if (font && before) {
        StatusFont = font;
        FontBeforeStatusFont = before;
    } else if (font) {
        DeleteObject(font);
    }
    ReleaseDC(window, dc);
}

void ReleaseStatusFont(HWND window) {
    if (!StatusFont) return;
    const HDC dc = GetDC(window);
    SelectObject(dc, FontBeforeStatusFont);
    ReleaseDC(window, dc);
    DeleteObject(StatusFont);
    StatusFont = nullptr;
    FontBeforeStatusFont = nullptr;
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!plat::SaverWindow) plat::SaverWindow = PlatWindow(window);
    if (message == WM_CLOSE) Closing = true;
    LRESULT result = 0;
    if (KeptFromSaver(window, message, wParam, lParam, &result)) return result;
    if (message == WM_CREATE) SelectStatusFont(window);
    result = ScreenSaverProc(PlatWindow(window), message, wParam, lParam);
    if (message == WM_DESTROY) {
        ReleaseStatusFont(window);
        PostQuitMessage(0);
    }
    return result;
}

// The dialog's procedure is the display's; the box "Keep the desktop
// wallpaper up to date" is the host's own, since the wallpaper service is:
// it shows whether the service starts at logon, and OK turns the service on
// or off as the box says, after the display has stored its setting (which
// the service reads). The dialog ends only once this returns, so the box is
// still there to read. Cancel leaves both as they were.
INT_PTR CALLBACK HostDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result = ScreenSaverConfigureDialog(PlatWindow(dialog), message, wParam, lParam);
    if (message == WM_INITDIALOG)
        CheckDlgButton(dialog, IDC_KEEP_WALLPAPER, WallpaperStartsAtLogon() ? BST_CHECKED : BST_UNCHECKED);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        KeepWallpaperCurrent(IsDlgButtonChecked(dialog, IDC_KEEP_WALLPAPER) == BST_CHECKED);
    return result;
}

bool RegisterSaverClass() {
    if (ClassRegistered) return true;
    WNDCLASSA saverClass = {};
    saverClass.style = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    saverClass.lpfnWndProc = HostWindowProc;
    saverClass.hInstance = Module();
    saverClass.hIcon = LoadIconA(Module(), MAKEINTRESOURCEA(IDI_TERRALUME));
    saverClass.hCursor = nullptr;
    saverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    saverClass.lpszClassName = SaverClassName;
    ClassRegistered = RegisterClassA(&saverClass) != 0;
    return ClassRegistered;
}

int RunFullScreen() {
    const HWND running = FindWindowA(SaverClassName, FullScreenTitle);
    if (running) {
        SetForegroundWindow(running);
        return 0;
    }
    StartSaverClouds(true);
    if (!CreateFullScreenSaverWindow(plat::ModuleInstance)) return -1;
    return RunHostMessageLoop();
}

int RunPreview(uintptr_t parent) {
    StartSaverClouds(false);  // the preview draws with the cached map alone
    if (!CreatePreviewSaverWindow(plat::ModuleInstance, reinterpret_cast<plat::Window>(parent)))
        return -1;
    return RunHostMessageLoop();
}

// The dialog's owner: the window named (none when it is no window), the
// foreground window for a bare "c", none for an empty command line.
int RunConfigure(const HostCommand& command) {
    HWND owner = command.foregroundOwner ? GetForegroundWindow()
                                         : reinterpret_cast<HWND>(command.window);
    if (owner && !IsWindow(owner)) owner = nullptr;
    if (!RegisterConfigureDialogClasses(plat::ModuleInstance)) return 0;
    return int(DialogBoxParamA(Module(), MAKEINTRESOURCEA(IDD_CONFIGURE), owner, HostDialogProc, 0));
}

// The screen saver's own password belongs to the 9x systems, where mpr.dll
// changes it; elsewhere there is no such function and nothing to do. The DLL
// is taken from the system folder only.
int RunPasswordChange(uintptr_t owner) {
    HMODULE mpr = LoadLibraryExA("mpr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!mpr) return 0;
    using ChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);
    const auto change = reinterpret_cast<ChangePassword>(
        reinterpret_cast<void*>(GetProcAddress(mpr, "PwdChangePasswordA")));
    if (change) change("SCRSAVE", reinterpret_cast<HWND>(owner), 0, nullptr);
    FreeLibrary(mpr);
    return 0;
}

}  // namespace

// HostDefaultProc - the default handling of the saver window's messages.
//
// Given:
//    window, message, wParam, lParam  the message
//
// Returned (function value):
//                                     DefWindowProcA's result
//
// Notes:
//    1. In full screen a key, a mouse button, a pointer move of more than
//       MouseMoveTolerance pixels from the first position seen, or the loss
//       of activation posts WM_CLOSE, once (64-bit Windows checks the
//       saver's password itself, on its own desktop).
intptr_t plat::HostDefaultProc(plat::Window window, unsigned message, uintptr_t wParam,
                               intptr_t lParam) {
    const HWND hwnd = Wnd(window);
    if (!plat::PreviewMode) {
        switch (message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
                CloseSaver(hwnd);
                break;
            case WM_ACTIVATE:
                if (LOWORD(wParam) == WA_INACTIVE) CloseSaver(hwnd);
                break;
            case WM_ACTIVATEAPP:
                if (!wParam) CloseSaver(hwnd);
                break;
            case WM_MOUSEMOVE: {
                const POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
                if (!MousePositionSeen) {
                    MousePositionSeen = true;
                    FirstMousePosition = at;
                } else if (std::abs(at.x - FirstMousePosition.x) +
                               std::abs(at.y - FirstMousePosition.y) >
                           MouseMoveTolerance) {
                    CloseSaver(hwnd);
                }
                break;
            }
            default:
                break;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// CreateFullScreenSaverWindow - the topmost "Screen Saver" popup over the
// whole virtual screen.
//
// Given:
//    instance  the program's module (becomes ModuleInstance; PreviewMode 0)
//
// Returned (function value):
//              the window, brought to the foreground with the cursor hidden;
//              null when it cannot be made. It is SaverWindow from its first
//              message on.
plat::Window CreateFullScreenSaverWindow(plat::Instance instance) {
    plat::ModuleInstance = instance;
    plat::PreviewMode = 0;
    if (!RegisterSaverClass()) return nullptr;
    int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) {  // a system without the virtual screen's metrics
        x = y = 0;
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    const HWND window = CreateWindowExA(WS_EX_TOPMOST, SaverClassName, FullScreenTitle,
                                        WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                                        nullptr, Module(), nullptr);
    if (!window) return nullptr;
    SetForegroundWindow(window);
    ShowCursor(FALSE);
    return PlatWindow(window);
}

// CreatePreviewSaverWindow - the "Preview" child filling a window's client
// area.
//
// Given:
//    instance  the program's module (becomes ModuleInstance; PreviewMode 1)
//    parent    the window to fill
//
// Returned (function value):
//              the window; null when parent is no window or the window
//              cannot be made. It is SaverWindow from its first message on.
plat::Window CreatePreviewSaverWindow(plat::Instance instance, plat::Window parent) {
    plat::ModuleInstance = instance;
    plat::PreviewMode = 1;
    const HWND parentWindow = Wnd(parent);
    if (!parentWindow || !IsWindow(parentWindow)) return nullptr;
    if (!RegisterSaverClass()) return nullptr;
    RECT client = {};
    GetClientRect(parentWindow, &client);
    const HWND window = CreateWindowExA(0, SaverClassName, PreviewTitle, WS_CHILD | WS_VISIBLE, 0,
                                        0, client.right - client.left, client.bottom - client.top,
                                        parentWindow, nullptr, Module(), nullptr);
    return PlatWindow(window);
}

// RunHostMessageLoop - the thread's message loop.
//
// Returned (function value):
//    WM_QUIT's code (0), posted when the saver window is destroyed; -1 when
//    GetMessageA fails
int RunHostMessageLoop() {
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return -1;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return int(message.wParam);
}

// ResetHostState - tests only: the state at process start (the class stays
// registered).
void ResetHostState() {
    plat::PreviewMode = 0;
    plat::ModuleInstance = nullptr;
    plat::SaverWindow = nullptr;
    Closing = false;
    MousePositionSeen = false;
    FirstMousePosition = {0, 0};
}

// RunScreenSaverHost - everything terralume.scr does.
//
// Given:
//    instance     the program's module (becomes ModuleInstance)
//    commandLine  as for ParseHostCommandLine
//
// Returned (function value):
//                 the process's exit code: 0 when a saver window closed or
//                 one was running already, the dialog's EndDialog value for
//                 the dialog, -1 for a bad letter, an invalid preview window
//                 or a saver window that could not be made; for "w", the
//                 wallpaper's (wallpaper.cpp), and 2 with a line on standard
//                 error for a word after it that it does not take
int RunScreenSaverHost(plat::Instance instance, const char* commandLine) {
    plat::ModuleInstance = instance;
    const HostCommand command = ParseHostCommandLine(commandLine);
    switch (command.mode) {
        case HostFullScreen: return RunFullScreen();
        case HostPreview: return RunPreview(command.window);
        case HostConfigure: return RunConfigure(command);
        case HostPasswordChange: return RunPasswordChange(command.window);
        case HostWallpaper: return RunWallpaperService(Module());
        case HostWallpaperOnce: return RunWallpaperOnce(Module());
        case HostBadArgument: {
            std::string text = "terralume.scr: /w takes \"once\" or nothing, not \"";
            text += command.word;
            text += "\"\n";
            WriteStandardError(text.c_str());
            return 2;
        }
        case HostBadCommand: break;
    }
    return -1;
}
