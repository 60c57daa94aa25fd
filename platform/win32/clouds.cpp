// clouds.cpp - the Windows home of the live cloud map: its cache in
// %LOCALAPPDATA%\Terralume (each file written to a temporary name and moved
// into place), and the saver's fetch on a thread of its own, which never
// holds the saver up (the process ends without waiting for it).
#include "platform/win32/clouds.h"

// The platform's header before <windows.h>: its constants share the macros' names.
#include "display/display.h"
#include "mapdata/cloud_map.h"
#include "platform/win32/wallpaper.h"
#include "wallpaper/clouds.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n);
    return out;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::string ErrorText(DWORD error) {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(error) : s;
}

bool CacheFolder(std::string* folder, std::string* why) {
    const std::wstring found = WallpaperFolder();
    if (found.empty()) {
        *why = "%LOCALAPPDATA%\\Terralume cannot be made";
        return false;
    }
    *folder = Narrow(found);
    return true;
}

bool ReadFileBytes(const std::string& path, size_t limit, std::string* bytes, std::string* why) {
    bytes->clear();
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = path + ": " + ErrorText(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || uint64_t(size.QuadPart) > limit) {
        CloseHandle(file);
        *why = path + ": too large";
        return false;
    }
    bytes->resize(size_t(size.QuadPart));
    DWORD got = 0;
    const bool ok = bytes->empty() || (ReadFile(file, &(*bytes)[0], DWORD(bytes->size()), &got, nullptr) &&
                                       got == bytes->size());
    CloseHandle(file);
    if (!ok) *why = path + ": cannot be read";
    return ok;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size, std::string* why) {
    const std::wstring target = Wide(path), temporary = target + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = path + ": " + ErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    bool ok = size <= 0xFFFFFFFFu && (size == 0 || WriteFile(file, data, DWORD(size), &written, nullptr)) &&
              written == size;
    ok = FlushFileBuffers(file) && ok;
    ok = CloseHandle(file) && ok;
    if (ok && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
    }
    if (!ok) {
        *why = path + ": " + ErrorText(GetLastError());
        DeleteFileW(temporary.c_str());
    }
    return ok;
}

void RemoveFileAt(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

int64_t Now() {
    FILETIME time{};
    GetSystemTimeAsFileTime(&time);
    const uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;  // 100 ns since 1601
    return int64_t(ticks / 10000000ull) - 11644473600ll;
}

uint32_t Random() {
    std::random_device device;
    return uint32_t(device()) & 0x7FFFFFFFu;
}

void Say(const std::string& line) { WriteStandardError(("terralume.scr: clouds: " + line + "\n").c_str()); }

// The cached map, decoded while the Earth's pictures are (the first frame
// waits for it), then a new one when due.
void FetchInBackground(std::string source, bool fetch) {
    CloudMap cached;
    std::string why;
    if (clouds::LoadCachedClouds(Win32CloudsHome(), &cached, &why)) {
        OfferCloudMap(&cached);
    } else {
        CloudMapNotComing();
    }
    if (!fetch) return;
    CloudMap map;
    std::string what;
    if (clouds::FetchClouds(Win32CloudsHome(), source, false, clouds::Limits{}, nullptr, &map, &what) ==
        clouds::FetchResult::Fetched) {
        OfferCloudMap(&map);
    } else {
        FreeCloudMap(&map);
    }
}

}  // namespace

const clouds::CloudsHome& Win32CloudsHome() {
    static const clouds::CloudsHome home{CacheFolder, ReadFileBytes, WriteFileBytes,
                                         RemoveFileAt, Now,          Random,
                                         Say,          '\\',         "Terralume/" TERRALUME_VERSION " (Windows; live cloud map)"};
    return home;
}

void StartSaverClouds(bool fetch) {
    MapOptions options;
    MapOptionsFromSetting(&options);
    if (!options.clouds || options.style != MapStyle::Realistic) return;
    clouds::Record record;
    clouds::ReadRecord(Win32CloudsHome(), &record);
    const bool due = fetch && !(record.tried > 0 && Now() < clouds::NextFetchSeconds(record));
    char configured[2048];
    CloudsSourceFromSetting(configured, sizeof configured);
    // The saver's map is at most half the screen wide: the size fetched serves that.
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
    ExpectCloudMap();
    try {
        std::thread(FetchInBackground, clouds::SourceFor(configured, width), due).detach();
    } catch (const std::system_error&) {
        CloudMapNotComing();  // no thread: no clouds this time
    }
}
