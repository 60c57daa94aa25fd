// registry.cpp - the portable registry: the saver's key of the current user
// over the top-level values of the settings file (settings_file.cpp).
//
// HKEY_CURRENT_USER "Software\Quillmark\Screen Saver.Terralume" (the last
// part is string 1007) is the file's top-level values; no other key exists.
// A value that is an integer in the 32-bit range reads as REG_DWORD, a larger
// integer as an 8-byte REG_QWORD, anything else as REG_SZ. A value is
// written by rewriting the whole file, keeping every other line as it
// stands.
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"
#include "platform/portable/settings_file.h"
#include "resources/resource_ids.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

struct plat::RegKeyTag {
    uint32_t access;
};

namespace {

using namespace portable;

constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t REG_QWORD = 11;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

std::set<plat::RegKey> OpenKeys;

// The saver's key under HKEY_CURRENT_USER: "Software\Quillmark\" and string
// 1007, the key's name, as the saver builds it from the same string.
std::string SaverKeyPath() {
    char name[40] = "";
    plat::LoadStringA(plat::ModuleInstance, IDS_SAVER_KEY, name, sizeof name);
    return std::string("Software\\Quillmark\\") + name;
}

bool IsSaverKey(plat::RegKey key, const char* subKey) {
    return key == plat::HKEY_CURRENT_USER && subKey != nullptr &&
           EqualNoCase(std::string(subKey), SaverKeyPath().c_str());
}

plat::RegKey NewKey(uint32_t access) {
    plat::RegKey key = new plat::RegKeyTag{access};
    OpenKeys.insert(key);
    portable::AddLiveObjects(1);
    return key;
}

// The folder that holds the file, made when missing; false with errno set.
bool MakeFileFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 || portable::MakeFolders(path.substr(0, slash));
}

}  // namespace

// ---------------------------------------------------------------------------
// platform.h: the registry.

namespace plat {

long RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options, uint32_t access,
                   RegKey* result) {
    (void)options;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsSaverKey(key, subKey)) return ERROR_FILE_NOT_FOUND;
    struct stat info;
    const std::string path = SettingsPath();
    if (path.empty() || (stat(path.c_str(), &info) != 0 && errno == ENOENT)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = NewKey(access);
    return ERROR_SUCCESS;
}

long RegQueryValueExA(RegKey key, const char* name, uint32_t* reserved, uint32_t* type,
                      uint8_t* data, uint32_t* size) {
    (void)reserved;
    if (OpenKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    if (name == nullptr || name[0] == '\0') return ERROR_FILE_NOT_FOUND;

    uint32_t valueType;
    std::string bytes;
    const std::string path = SettingsPath();
    std::vector<std::string> lines;
    int error = 0;
    if (!ReadSettingsLines(path, &lines, &error)) {
        if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
        WarnReadingOnce(CannotRead(path, error));
        return ERROR_ACCESS_DENIED;
    }
    std::string text;
    if (!FindValue(lines, "", name, &text)) return ERROR_FILE_NOT_FOUND;
    long long v = 0;
    if (ParseInteger(text, &v) && v >= INT32_MIN && v <= UINT32_MAX) {
        const uint32_t v32 = static_cast<uint32_t>(v);
        valueType = REG_DWORD;
        bytes.assign(reinterpret_cast<const char*>(&v32), 4);
    } else if (ParseInteger(text, &v)) {
        valueType = REG_QWORD;
        bytes.assign(reinterpret_cast<const char*>(&v), 8);
    } else {
        valueType = REG_SZ;
        bytes = text;
        bytes.push_back('\0');
    }
    // A caller with room for a number alone reads a number: say when it is not one.
    if (valueType != REG_DWORD && size != nullptr && *size == 4) {
        WarnReadingOnce(Shown(path) + ": " + Shown(name) + "=" + ShownValue(text) +
                                        " is not a number; using the default");
    }
    if (type != nullptr) *type = valueType;
    const uint32_t needed = static_cast<uint32_t>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

long RegCreateKeyExA(RegKey key, const char* subKey, uint32_t reserved, char* keyClass,
                     uint32_t options, uint32_t access, void* security, RegKey* result,
                     uint32_t* disposition) {
    (void)reserved, (void)keyClass, (void)options, (void)security;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsSaverKey(key, subKey)) return ERROR_ACCESS_DENIED;
    const std::string path = SettingsPath();
    if (path.empty() || !MakeFileFolder(path)) {
        WarnWritingOnce(CannotSave(path, path.empty() ? "no home folder" : std::strerror(errno)));
        return ERROR_ACCESS_DENIED;
    }
    struct stat info;
    if (disposition != nullptr) {
        *disposition =
            stat(path.c_str(), &info) == 0 ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    }
    *result = NewKey(access);
    return ERROR_SUCCESS;
}

long RegSetValueExA(RegKey key, const char* name, uint32_t reserved, uint32_t type,
                    const uint8_t* data, uint32_t size) {
    (void)reserved;
    if (OpenKeys.count(key) == 0) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string valueName = name;
    if (valueName.empty() || Trim(valueName) != valueName ||
        valueName.find_first_of("=\n\r") != std::string::npos || valueName[0] == '[' ||
        valueName[0] == '#' || valueName[0] == ';') {
        return ERROR_INVALID_PARAMETER;
    }
    std::string text;
    if (type == REG_DWORD && size == 4) {
        int32_t v;
        std::memcpy(&v, data, 4);
        text = std::to_string(v);
    } else if (type == REG_SZ) {
        text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        if (text.find_first_of("\n\r") != std::string::npos || Trim(text) != text) {
            return ERROR_INVALID_PARAMETER;
        }
    } else {
        return ERROR_INVALID_PARAMETER;
    }

    const std::string path = SettingsPath();
    std::vector<std::string> lines;
    int error = 0;
    if (!ReadSettingsLines(path, &lines, &error) && error != ENOENT) {
        // Rewriting a file that cannot be read would lose its other lines.
        WarnWritingOnce(CannotSave(path, ReadFailure(error)));
        return ERROR_ACCESS_DENIED;
    }
    SetTopLevelValue(&lines, valueName, text);
    std::string why;
    if (!MakeFileFolder(path)) {
        why = std::strerror(errno);
    } else if (WriteSettingsLines(path, lines, &why)) {
        return ERROR_SUCCESS;
    }
    WarnWritingOnce(CannotSave(path, why.c_str()));
    return ERROR_ACCESS_DENIED;
}

long RegCloseKey(RegKey key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    if (OpenKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    portable::AddLiveObjects(-1);
    return ERROR_SUCCESS;
}

}  // namespace plat
