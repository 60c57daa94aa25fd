// autostart.cpp - the wallpaper service started at logon: the value
// "Terralume" of HKCU\Software\Microsoft\Windows\CurrentVersion\Run, which
// Windows runs when the user logs on, and the running service started or
// ended to match, as the settings dialog's box asks.
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

namespace {

constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t RunValue[] = L"Terralume";

// This program's full path; empty when it cannot be had.
std::wstring ProgramPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path;
}

// The service is started as its own process, from this program's own path
// (named in full, never searched for), and left to run.
bool StartService(const std::wstring& program, const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

// WallpaperStartsAtLogon - whether the wallpaper service starts at logon.
//
// Returned (function value):
//    true when the current user's Run key has the value "Terralume"
bool WallpaperStartsAtLogon() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    const bool present = RegQueryValueExW(key, RunValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

// KeepWallpaperCurrent - the wallpaper service turned on or off.
//
// Given:
//    keep  true: on at logon and running now; false: off and ended
//
// Returned (function value):
//    true when the Run value is as asked and the service was started or
//    told to end
//
// Notes:
//    1. On: the Run value "Terralume" becomes the REG_SZ "<this program's
//       full path>" /w, and the same command is started now; a service that
//       runs already is told to update instead, so that a changed setting
//       shows at once.
//    2. Off: the value is deleted (a missing value is as good), and the
//       running service's window is sent WM_CLOSE; it ends on its own.
bool KeepWallpaperCurrent(bool keep) {
    if (!keep) {
        HKEY key = nullptr;
        bool removed = true;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            const LONG result = RegDeleteValueW(key, RunValue);
            removed = result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
            RegCloseKey(key);
        }
        if (HWND service = FindWindowW(WallpaperWindowClass, nullptr)) PostMessageW(service, WM_CLOSE, 0, 0);
        return removed;
    }
    const std::wstring program = ProgramPath();
    if (program.empty()) return false;
    const std::wstring command = L"\"" + program + L"\" /w";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool stored = RegSetValueExW(key, RunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                       DWORD((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!stored) return false;
    if (HWND service = FindWindowW(WallpaperWindowClass, nullptr))
        return PostMessageW(service, WallpaperUpdateMessage, 0, 0) != 0;
    return StartService(program, command);
}
