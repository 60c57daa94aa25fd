// settings_fuzzer.cpp - the settings file (the saver's registry key and the
// [intl] profile section) and the locale's date and time formats, read the
// way the saver reads them at window creation, then used for the status
// text; with the configuration dialog's OK storing the setting into the
// same file.
//
// Input: the file's bytes. The same bytes, cut at NULs, are also the five
// locale strings (date format, time format, 12-hour time format, AM and PM
// suffixes). Bits 1-4 of the first byte choose, now and then, what stands at
// the file's path instead of the plain file: the file grown past the reading
// limit, a FIFO, a link to /dev/zero, or a folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/display/render_helpers.h"
#include "resources/resource_ids.h"

namespace {

std::string SettingsPath;

// Writes the file as an editor saves it, a new file renamed over the path,
// so it is read anew; grown by a hole to past 64 KiB when asked.
void WriteFile(const uint8_t* data, size_t size, bool overLimit) {
    const std::string temporary = SettingsPath + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    if (overLimit && truncate(temporary.c_str(), off_t(65536 + 1 + size)) != 0) std::abort();
    if (std::rename(temporary.c_str(), SettingsPath.c_str()) != 0) std::abort();
}

// Puts what the input asks for at the path; true for a regular file, which
// the dialog's OK can store into.
bool MakeSettingsPath(const uint8_t* data, size_t size) {
    std::remove(SettingsPath.c_str());
    const int kind = size > 0 ? (data[0] >> 1) & 15 : 0;
    switch (kind) {
    case 12:
        WriteFile(data, size, true);
        return false;
    case 13:
        if (mkfifo(SettingsPath.c_str(), 0600) != 0) std::abort();
        return false;
    case 14:
        if (symlink("/dev/zero", SettingsPath.c_str()) != 0) std::abort();
        return false;
    case 15:
        if (mkdir(SettingsPath.c_str(), 0700) != 0) std::abort();
        return false;
    default:
        WriteFile(data, size, false);
        return true;
    }
}

// Every "intl" value into buffers of a few sizes, the small ones included.
void ReadProfile() {
    static const char* const Keys[] = {"iDate", "iTime", "sDate", "sTime", "s1159", "s2359",
                                       "", "ShowMoon"};
    for (const char* key : Keys) {
        plat::GetProfileIntA("intl", key, 7);
        for (uint32_t size : {1u, 2u, 5u, 64u}) {
            char out[64];
            std::memset(out, 'x', sizeof out);
            const uint32_t n = plat::GetProfileStringA("intl", key, "dflt", out, size);
            if (n >= size || out[n] != '\0') std::abort();
        }
    }
}

// The five locale strings from the input, cut at NULs.
void ReadLocaleFormats(const uint8_t* data, size_t size) {
    std::string parts[5];
    int part = 0;
    for (size_t i = 0; i < size && part < 5; ++i) {
        if (data[i] == 0) {
            ++part;
        } else {
            parts[part] += char(data[i]);
        }
    }
    static const char* const Keys[] = {"iDate", "iTime", "sDate", "sTime", "s1159", "s2359"};
    for (const char* key : Keys) {
        char out[8];
        std::memset(out, 'x', sizeof out);
        if (portable::IntlValueFromLocale(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                          parts[3].c_str(), parts[4].c_str(), key, out,
                                          sizeof out) &&
            std::memchr(out, '\0', sizeof out) == nullptr)
            std::abort();
    }
}

void CheckStatusText() {
    ReadLocaleSettings();
    static const std::tm Times[] = {
        {59, 59, 23, 31, 11, 106, 0, 0, 0, 0, nullptr},  // 2006-12-31 23:59:59
        {0, 0, 0, 1, 0, 8099, 1, 0, 1, 0, nullptr},      // 9999-01-01 00:00:00
        {7, 5, 12, 29, 1, 104, 0, 0, -1, 0, nullptr},
    };
    for (const std::tm& now : Times) {
        char text[80];
        BuildStatusText(&now, text, sizeof text);
        if (std::memchr(text, '\0', sizeof text) == nullptr) std::abort();
    }
}

// The dialog's OK stores ShowMoon; reading the file again gives it back.
void StoreAndReadBack(int value) {
    plat::Window dialog = portable::CreateHeadlessDialog(2003);
    ScreenSaverConfigureDialog(dialog, plat::WM_INITDIALOG, 0, 0);
    plat::SendDlgItemMessageA(dialog, IDC_SHOW_MOON, plat::BM_SETCHECK, uintptr_t(value), 0);
    ScreenSaverConfigureDialog(dialog, plat::WM_COMMAND, plat::IDOK, 0);
    portable::DestroyHeadlessDialog(dialog);
    ReadSettings();
    if (ShowMoon != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (SettingsPath.empty()) {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        SettingsPath = std::string(folder) + "/terralume-fuzz-" + std::to_string(getpid()) + ".conf";
        portable::SetSettingsFile(SettingsPath.c_str());
        std::atexit([] { std::remove(SettingsPath.c_str()); });
    }
    const int before = portable::LiveObjectCount();
    ResetDisplayModules();
    const bool regular = MakeSettingsPath(data, size);
    LoadSaverStrings();
    ReadSettings();
    ReadProfile();
    CheckStatusText();
    ReadLocaleFormats(data, size);
    if (regular && size > 0 && (data[0] & 1)) StoreAndReadBack(data[size - 1] & 1);
    ResetDisplayModules();
    if (portable::LiveObjectCount() != before) std::abort();
    return 0;
}
