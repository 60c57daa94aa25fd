// wallpaper_files.cpp - the wallpaper's pictures on disk: the folder
// %LOCALAPPDATA%\Terralume\, each picture written as a 24-bit BMP under a
// temporary name and renamed into place, and the folder's names for the
// core, which chooses the names and which to keep (wallpaper/).
//
// BMP is the format every wallpaper setter of Windows takes, and the one
// Wine's desktop draws.
#include "platform/platform.h"
#include "platform/win32/wallpaper.h"

#include <algorithm>
#include <cwchar>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

constexpr wchar_t FolderName[] = L"Terralume";
constexpr int MaxPixels = 1 << 28;  // a larger picture is refused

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

bool WriteAll(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// The picture as a 24-bit BMP, rows bottom first, into an open file.
bool WriteBmp(HANDLE file, const uint32_t* pixels, int width, int height, int stride) {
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
            const uint32_t* in = pixels + size_t(height - 1 - (done + r)) * size_t(stride);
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
//    path           the picture's full path (the core's name for it)
//    pixels         width by height 32-bit pixels (blue, green, red, unused),
//                   top row first, stride pixels from one row to the next
//
// Returned (function value):
//                   true when the whole picture is in place; false with
//                   nothing left behind when any write fails
//
// Notes:
//    1. The picture is written to PATH.tmp and renamed to PATH (replacing
//       any file of that name), so a setter never sees half a picture.
bool WriteWallpaperFile(const std::wstring& path, const uint32_t* pixels, int width, int height, int stride) {
    if (path.empty() || pixels == nullptr || width < 1 || height < 1 || stride < width ||
        int64_t(width) * int64_t(height) > MaxPixels)
        return false;
    const std::wstring temporary = path + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteBmp(file, pixels, width, height, stride);
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

// ListWallpaperFolder - the names of the files in a folder.
//
// Returned (function value):
//    false when the folder cannot be read; names holds every file's long
//    name (not the folders')
bool ListWallpaperFolder(const std::wstring& folder, std::vector<std::string>* names) {
    names->clear();
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names->push_back(Narrow(data.cFileName));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return true;
}
