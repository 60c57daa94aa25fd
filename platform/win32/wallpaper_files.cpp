// wallpaper_files.cpp - the wallpaper's pictures on disk: the folder
// %LOCALAPPDATA%\Terralume\, each picture written as a 24-bit BMP under a
// temporary name and renamed into place, and the older pictures of each
// monitor removed.
//
// A new name at every update ("PREFIX-YYYYMMDD-HHMMSS-mmm.bmp", UTC): a
// desktop that sees the name it already shows may not load the picture
// again. BMP is the format every wallpaper setter of Windows takes, and the
// one Wine's desktop draws.
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

constexpr wchar_t FolderName[] = L"Terralume";
constexpr ULONGLONG HourIn100ns = 36000000000ull;
constexpr int MaxPixels = 1 << 28;  // a larger picture is refused

ULONGLONG Ticks(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The folder that holds the user's own application data.
std::wstring LocalAppData() {
    std::wstring base;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)) && known) base = known;
    CoTaskMemFree(known);
    if (!base.empty()) return base;
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH);
    if (length > 0 && length < MAX_PATH) base.assign(value, length);
    return base;
}

// A picture's new name in folder: its prefix and the UTC time to the
// millisecond, with a count added in the unlikely case that it is taken.
std::wstring NewPictureName(const std::wstring& folder, const std::wstring& prefix) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t stamp[40];
    std::swprintf(stamp, 40, L"-%04u%02u%02u-%02u%02u%02u-%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    const std::wstring stem = folder + L"\\" + prefix + stamp;
    std::wstring name = stem + L".bmp";
    for (int n = 2; n < 100 && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        name = stem + L"-" + std::to_wstring(n) + L".bmp";
    return name;
}

bool WriteAll(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// The picture as a 24-bit BMP, rows bottom first, into an open file.
bool WriteBmp(HANDLE file, const uint32_t* pixels, int width, int height) {
    const DWORD rowBytes = (DWORD(width) * 3 + 3) & ~DWORD(3);
    const DWORD imageBytes = rowBytes * DWORD(height);
    BITMAPFILEHEADER fileHeader = {};
    BITMAPINFOHEADER info = {};
    fileHeader.bfType = 0x4D42;  // "BM"
    fileHeader.bfOffBits = sizeof fileHeader + sizeof info;
    fileHeader.bfSize = fileHeader.bfOffBits + imageBytes;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;  // bottom row first
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = imageBytes;
    if (!WriteAll(file, &fileHeader, sizeof fileHeader) || !WriteAll(file, &info, sizeof info)) return false;

    // Rows go out in blocks of about a megabyte.
    const int rowsPerBlock = std::max(1, int((1u << 20) / rowBytes));
    std::vector<uint8_t> block(size_t(rowBytes) * size_t(rowsPerBlock), 0);
    for (int done = 0; done < height;) {
        const int rows = std::min(rowsPerBlock, height - done);
        for (int r = 0; r < rows; ++r) {
            const uint32_t* in = pixels + size_t(height - 1 - (done + r)) * size_t(width);
            uint8_t* out = block.data() + size_t(r) * rowBytes;
            for (int x = 0; x < width; ++x) {
                out[3 * x] = uint8_t(in[x]);            // blue
                out[3 * x + 1] = uint8_t(in[x] >> 8);   // green
                out[3 * x + 2] = uint8_t(in[x] >> 16);  // red
            }
        }
        if (!WriteAll(file, block.data(), rowBytes * DWORD(rows))) return false;
        done += rows;
    }
    return true;
}

struct FoundFile {
    std::wstring path;
    ULONGLONG written;
};

// The files of folder whose names are prefix, "-", anything, and suffix.
std::vector<FoundFile> FilesOf(const std::wstring& folder, const std::wstring& prefix, const wchar_t* suffix) {
    std::vector<FoundFile> found;
    WIN32_FIND_DATAW data;
    const std::wstring pattern = folder + L"\\" + prefix + L"-*" + suffix;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    const size_t suffixLength = std::wcslen(suffix);
    do {
        // The pattern also matches short names: the long name decides.
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() <= prefix.size() + 1 + suffixLength ||
            name.compare(0, prefix.size() + 1, prefix + L"-") != 0 ||
            _wcsicmp(name.c_str() + name.size() - suffixLength, suffix) != 0)
            continue;
        found.push_back({folder + L"\\" + name, Ticks(data.ftLastWriteTime)});
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

}  // namespace

// WallpaperFolder - the folder of the wallpaper's pictures.
//
// Returned (function value):
//    %LOCALAPPDATA%\Terralume (the known folder of the user's local
//    application data, else the environment's LOCALAPPDATA), made when
//    missing; empty when there is no such folder and none can be made (a
//    file of that name, say)
std::wstring WallpaperFolder() {
    const std::wstring base = LocalAppData();
    if (base.empty()) return {};
    const std::wstring folder = base + L"\\" + FolderName;
    CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return folder;
}

// WriteWallpaperFile - one picture written into place.
//
// Given:
//    folder         the pictures' folder (WallpaperFolder)
//    prefix         the start of the picture's name: its monitor's
//    pixels         width by height 32-bit pixels (blue, green, red, unused),
//                   top row first
//
// Returned:
//    path           the picture's full path: a name no picture had before
//    (function value) true when the whole picture is in place; false with
//                   nothing left behind when any write fails
//
// Notes:
//    1. The picture is written to PATH.tmp and renamed to PATH (replacing
//       any file of that name), so a setter never sees half a picture.
bool WriteWallpaperFile(const std::wstring& folder, const std::wstring& prefix, const uint32_t* pixels,
                        int width, int height, std::wstring* path) {
    path->clear();
    if (folder.empty() || pixels == nullptr || width < 1 || height < 1 ||
        int64_t(width) * int64_t(height) > MaxPixels)
        return false;
    const std::wstring final = NewPictureName(folder, prefix);
    const std::wstring temporary = final + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteBmp(file, pixels, width, height);
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    *path = final;
    return true;
}

// PruneWallpaperFiles - at most two pictures kept of a monitor.
//
// Given:
//    folder, prefix  the pictures' folder and the monitor's prefix
//    keep            the picture just set
//
// Notes:
//    1. Of the other pictures of prefix, the last written stays (the desktop
//       may still be showing it while it loads keep); the rest are deleted.
//    2. Temporary files of prefix more than an hour old (left by an update
//       that did not finish) are deleted too; younger ones may belong to an
//       update running beside this one.
//    3. A file that cannot be deleted now is tried again at the next update.
void PruneWallpaperFiles(const std::wstring& folder, const std::wstring& prefix, const std::wstring& keep) {
    if (folder.empty()) return;
    std::vector<FoundFile> pictures = FilesOf(folder, prefix, L".bmp");
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [&](const FoundFile& f) { return _wcsicmp(f.path.c_str(), keep.c_str()) == 0; }),
                   pictures.end());
    std::sort(pictures.begin(), pictures.end(), [](const FoundFile& a, const FoundFile& b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    for (size_t i = 1; i < pictures.size(); ++i) DeleteFileW(pictures[i].path.c_str());

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    for (const FoundFile& f : FilesOf(folder, prefix, L".tmp"))
        if (Ticks(now) > f.written + HourIn100ns) DeleteFileW(f.path.c_str());
}
