// host_probe.cpp - a Windows test program that plays the part of the
// control panel for terralume.scr: it makes the window the saver is to live
// in or be owned by, starts the saver with that window's handle, and checks
// from the Windows side what the saver made of it.
//
//   host_probe preview SCR LETTER
//       A borderless white 152x112 popup "Terralume Preview Parent" at
//       100,100; starts "SCR /LETTER HWND" and waits for a visible child
//       window "Preview" of class "WindowsScreenSaverClass", the saver's,
//       over exactly its client area. Then destroys the parent, which must
//       end the saver with exit code 0. (Wine does not show what another
//       process draws into a child window, so the pixels are checked where
//       a test program hosts the saver window itself.)
//   host_probe owner SCR ARGS EXPECT
//       A window "Terralume Owner Probe" in the foreground; starts "SCR ARGS"
//       where ARGS may contain "HWND", replaced by the window's handle;
//       waits for the dialog "Terralume Screen Saver" and checks its owner,
//       EXPECT being "probe" (this window) or "none". Then closes the dialog
//       by its close box, which must end the saver with exit code 0.
//   host_probe retitle
//       Sends WM_SETTEXT to the running full-screen saver window, whose
//       title must stay "Screen Saver" (it is how a second "/s" finds it).
//   host_probe foreground
//       A window "Terralume Foreground Probe" made the foreground window,
//       kept for 5 seconds: a full-screen saver loses its activation to it.
//
// SCR is a Windows path. Exit code 0 when every check held; each failure
// prints one line "FAIL: ...".
#include <windows.h>

#include "tests/platform/win32/test_program.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using test_program::Fail;
using test_program::Failures;
using test_program::PumpUntil;

constexpr DWORD WaitLimit = 60000;  // milliseconds for anything to happen

HWND MakeWindow(const char* title, DWORD style, int x, int y, int width, int height) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA probeClass = {};
        probeClass.lpfnWndProc = DefWindowProcA;
        probeClass.hInstance = GetModuleHandleA(nullptr);
        probeClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        probeClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        probeClass.lpszClassName = "TerralumeProbe";
        RegisterClassA(&probeClass);
        registered = true;
    }
    return CreateWindowExA(0, "TerralumeProbe", title, style | WS_VISIBLE, x, y, width, height,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

bool StartSaver(const char* scr, const std::string& arguments, PROCESS_INFORMATION* process) {
    std::string commandLine = std::string("\"") + scr + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, process)) {
        Fail("CreateProcessA of the saver", long(GetLastError()), 0);
        return false;
    }
    return true;
}

// Waits, handling messages, for the saver to end; its exit code, or -2 when
// it is still running after the wait (it is then ended).
long SaverExitCode(PROCESS_INFORMATION* process) {
    PumpUntil(WaitLimit, [&] { return WaitForSingleObject(process->hProcess, 0) == WAIT_OBJECT_0; });
    DWORD code = 0;
    if (WaitForSingleObject(process->hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process->hProcess, 99);
        code = DWORD(-2);
    } else {
        GetExitCodeProcess(process->hProcess, &code);
    }
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    return long(int(code));
}

int Preview(const char* scr, const char* letter) {
    const int width = 152, height = 112;
    HWND parent = MakeWindow("Terralume Preview Parent", WS_POPUP | WS_CLIPCHILDREN, 100, 100,
                             width, height);
    if (!parent) {
        Fail("no parent window");
        return 1;
    }
    PumpUntil(100, [] { return false; });

    PROCESS_INFORMATION process = {};
    const std::string arguments =
        std::string("/") + letter + " " + std::to_string(reinterpret_cast<uintptr_t>(parent));
    if (!StartSaver(scr, arguments, &process)) return 1;

    HWND child = nullptr;
    PumpUntil(WaitLimit, [&] {
        child = FindWindowExA(parent, nullptr, "WindowsScreenSaverClass", "Preview");
        return child != nullptr && IsWindowVisible(child);
    });
    if (!child) {
        Fail("no child \"Preview\" of class WindowsScreenSaverClass in the parent");
        TerminateProcess(process.hProcess, 99);
        return 1;
    }

    DWORD owningProcess = 0;
    GetWindowThreadProcessId(child, &owningProcess);
    if (owningProcess != process.dwProcessId) Fail("the child is not the saver's window");
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (!(style & WS_CHILD)) Fail("the preview is not a child window");
    if (!IsWindowVisible(child)) Fail("the preview is not visible");
    if (GetParent(child) != parent) Fail("the preview's parent is another window");

    RECT parentClient = {}, childRect = {};
    GetClientRect(parent, &parentClient);
    GetWindowRect(child, &childRect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&childRect), 2);
    if (childRect.left != 0 || childRect.top != 0) Fail("the preview's left edge", childRect.left, 0);
    if (childRect.right != parentClient.right) Fail("the preview's width", childRect.right, parentClient.right);
    if (childRect.bottom != parentClient.bottom)
        Fail("the preview's height", childRect.bottom, parentClient.bottom);

    // A preview stays whatever the pointer does over it, until its parent goes.
    RECT onScreen = {};
    GetWindowRect(child, &onScreen);
    const int midX = (onScreen.left + onScreen.right) / 2, midY = (onScreen.top + onScreen.bottom) / 2;
    for (int step = 0; step <= 40; step += 10) {
        SetCursorPos(midX + step - 20, midY + step - 20);
        PumpUntil(50, [] { return false; });
    }
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof(INPUT));
    PumpUntil(500, [] { return false; });
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
        Fail("the preview ended on pointer moves and a click");
    DestroyWindow(parent);
    const long code = SaverExitCode(&process);
    if (code != 0) Fail("the saver's exit code after its parent went", code, 0);
    return Failures ? 1 : 0;
}

int Owner(const char* scr, const char* arguments, const char* expect) {
    HWND probe = MakeWindow("Terralume Owner Probe", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    if (!probe) {
        Fail("no probe window");
        return 1;
    }
    SetForegroundWindow(probe);
    PumpUntil(WaitLimit, [&] { return GetForegroundWindow() == probe; });
    if (GetForegroundWindow() != probe) Fail("the probe is not the foreground window");

    std::string commandLine = arguments;
    const size_t at = commandLine.find("HWND");
    if (at != std::string::npos)
        commandLine.replace(at, 4, std::to_string(reinterpret_cast<uintptr_t>(probe)));
    PROCESS_INFORMATION process = {};
    if (!StartSaver(scr, commandLine, &process)) return 1;

    HWND dialog = nullptr;
    PumpUntil(WaitLimit, [&] {
        dialog = FindWindowA("#32770", "Terralume Screen Saver");
        return dialog != nullptr;
    });
    if (!dialog) {
        Fail("no dialog \"Terralume Screen Saver\"");
        TerminateProcess(process.hProcess, 99);
        return 1;
    }
    const HWND owner = GetWindow(dialog, GW_OWNER);
    const HWND expected = std::strcmp(expect, "probe") == 0 ? probe : nullptr;
    if (owner != expected)
        Fail("the dialog's owner", long(reinterpret_cast<uintptr_t>(owner)),
             long(reinterpret_cast<uintptr_t>(expected)));

    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    const long code = SaverExitCode(&process);
    if (code != 0) Fail("the saver's exit code after the close box", code, 0);
    DestroyWindow(probe);
    return Failures ? 1 : 0;
}

int Retitle() {
    HWND saver = FindWindowA("WindowsScreenSaverClass", "Screen Saver");
    if (!saver) {
        Fail("no window \"Screen Saver\"");
        return 1;
    }
    SendMessageA(saver, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Another Title"));
    char title[64] = "";
    GetWindowTextA(saver, title, sizeof title);
    if (std::strcmp(title, "Screen Saver") != 0) Fail("WM_SETTEXT changed the saver's title");
    return Failures ? 1 : 0;
}

int Foreground() {
    HWND window = MakeWindow("Terralume Foreground Probe", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200);
    if (!window) {
        Fail("no window");
        return 1;
    }
    SetForegroundWindow(window);
    PumpUntil(5000, [] { return false; });
    DestroyWindow(window);
    return Failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "preview") == 0) return Preview(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "owner") == 0) return Owner(argv[2], argv[3], argv[4]);
    if (argc == 2 && std::strcmp(argv[1], "retitle") == 0) return Retitle();
    if (argc == 2 && std::strcmp(argv[1], "foreground") == 0) return Foreground();
    std::fprintf(stderr,
                 "usage: host_probe preview SCR LETTER\n"
                 "       host_probe owner SCR ARGS probe|none\n"
                 "       host_probe retitle\n"
                 "       host_probe foreground\n");
    return 2;
}
