// settings_dialog.cpp - the settings, ShowMoon, Style and Clouds, stored as
// the registry values "ShowMoon", "Style" and "Clouds" (REG_DWORD) of the
// current user's key "Software\Quillmark\<SaverKeyName>", with the cloud
// map's source "CloudsSource" (REG_SZ), and the configuration dialog that
// shows and stores the three.
#include "display/settings_dialog.h"

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "resources/resource_ids.h"

int ShowMoon = 1;
MapStyle Style = MapStyle::Classic;
int ShowCities = 0;
char CitiesList[MaxCitiesListBytes] = "";
int Clouds = 0;
char SaverKeyName[40] = "";

static const char SettingsValueName[] = "ShowMoon";
static const char StyleValueName[] = "Style";
static const char ShowCitiesValueName[] = "ShowCities";
static const char CitiesValueName[] = "Cities";
static const char CloudsValueName[] = "Clouds";
static const char CloudsSourceValueName[] = "CloudsSource";

// The settings key's path under HKEY_CURRENT_USER, into out (64 bytes hold
// the prefix and a SaverKeyName of at most 39 characters).
static void SettingsKeyPath(char (&out)[64]) {
    std::snprintf(out, sizeof out, "Software\\Quillmark\\%s", SaverKeyName);
}

// A 4-byte REG_DWORD value of an open key, into value; false, value left
// as it was, when it is missing or of another type or size.
static bool QueryDword(plat::RegKey key, const char* name, int32_t* value) {
    uint32_t type = 0;
    int32_t read = 0;
    uint32_t size = sizeof read;
    const long result =
        plat::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&read), &size);
    if (result != plat::ERROR_SUCCESS || type != plat::REG_DWORD || size != sizeof read) return false;
    *value = read;
    return true;
}

// LoadSaverStrings - string 1007, the setting's registry subkey, into
// SaverKeyName (at most 39 characters).
// A text value, terminated within out's bytes; false (out empty) when it is
// missing, of another type or longer than out holds.
template <size_t n>
static bool QueryText(plat::RegKey key, const char* name, char (&out)[n]) {
    uint32_t type = 0;
    uint32_t size = n - 1;
    out[0] = '\0';
    const long result =
        plat::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(out), &size);
    if (result != plat::ERROR_SUCCESS || type != plat::REG_SZ || size > n - 1) {
        out[0] = '\0';
        return false;
    }
    out[size] = '\0';
    return true;
}

void LoadSaverStrings() {
    plat::LoadStringA(plat::ModuleInstance, IDS_SAVER_KEY, SaverKeyName, sizeof SaverKeyName);
}

// ReadSettings - ShowMoon and Style from the registry.
//
// Notes:
//    1. The values "ShowMoon" and "Style" of HKEY_CURRENT_USER
//       "Software\Quillmark\" SaverKeyName. A key that cannot be opened, a
//       missing value, and a value that is not a 4-byte REG_DWORD (another
//       type, or longer) all give the defaults: ShowMoon 1, Style 0
//       (classic). A Style other than 0 or 1 is taken as 0.
void ReadSettings() {
    char path[64];
    SettingsKeyPath(path);
    ShowMoon = 1;
    Style = MapStyle::Classic;
    ShowCities = 0;
    CitiesList[0] = '\0';
    Clouds = 0;
    plat::RegKey key = nullptr;
    if (plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, path, 0, plat::KEY_QUERY_VALUE, &key) !=
        plat::ERROR_SUCCESS) {
        return;
    }
    int32_t value = 1;
    if (QueryDword(key, SettingsValueName, &value)) ShowMoon = value;
    value = int32_t(MapStyle::Classic);
    if (QueryDword(key, StyleValueName, &value) && value == int32_t(MapStyle::Realistic)) {
        Style = MapStyle::Realistic;
    }
    value = 0;
    if (QueryDword(key, ShowCitiesValueName, &value)) ShowCities = value != 0 ? 1 : 0;
    QueryText(key, CitiesValueName, CitiesList);
    if (QueryDword(key, CloudsValueName, &value)) Clouds = value != 0;
    plat::RegCloseKey(key);
}

// MapOptionsFromSetting - the drawing's options as the stored setting says.
//
// Returned:
//    options  style Style and the Moon unless ShowMoon is 0, as ReadSettings
//             reads them (string 1007 loaded first when no window has loaded
//             it); stretched, central meridian 0, no twilight lines
//
// Notes:
//    1. ShowMoon and Style are left as the setting says.
void MapOptionsFromSetting(MapOptions* options) {
    if (SaverKeyName[0] == '\0') LoadSaverStrings();
    ReadSettings();
    *options = MapOptions{};
    options->style = Style;
    options->showMoon = ShowMoon != 0;
    options->showCities = ShowCities != 0;
    options->cities = CitiesList;
    options->clouds = Clouds != 0;
}

// CloudsSourceFromSetting - the cloud map's source as the stored setting
// says: the REG_SZ "CloudsSource", into out (size bytes, 0-terminated);
// empty (the default source) when it is missing, not a string or too long.
void CloudsSourceFromSetting(char* out, uint32_t size) {
    if (size == 0) return;
    out[0] = 0;
    if (SaverKeyName[0] == '\0') LoadSaverStrings();
    char path[64];
    SettingsKeyPath(path);
    plat::RegKey key = nullptr;
    if (plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER, path, 0, plat::KEY_QUERY_VALUE, &key) != plat::ERROR_SUCCESS)
        return;
    uint32_t type = 0, got = size;
    const long result =
        plat::RegQueryValueExA(key, CloudsSourceValueName, nullptr, &type, reinterpret_cast<uint8_t*>(out), &got);
    if (result != plat::ERROR_SUCCESS || type != plat::REG_SZ || got == 0 || out[got - 1] != 0) out[0] = 0;
    plat::RegCloseKey(key);
}

// The dialog's OK: the boxes' states become ShowMoon, Style, ShowCities and
// Clouds and are stored, creating the key and its parents when missing. The dialog closes
// with 1 whether or not the values could be written.
static void StoreSettings(plat::Window dialog) {
    ShowMoon = static_cast<int>(plat::IsDlgButtonChecked(dialog, IDC_SHOW_MOON));
    Style = plat::IsDlgButtonChecked(dialog, IDC_STYLE) == plat::BST_CHECKED ? MapStyle::Realistic
                                                                              : MapStyle::Classic;
    ShowCities = plat::IsDlgButtonChecked(dialog, IDC_SHOW_CITIES) == plat::BST_CHECKED ? 1 : 0;
    Clouds = plat::IsDlgButtonChecked(dialog, IDC_CLOUDS) == plat::BST_CHECKED ? 1 : 0;
    char path[64];
    SettingsKeyPath(path);
    char keyClass[1] = "";
    plat::RegKey key = nullptr;
    uint32_t disposition = 0;
    if (plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, path, 0, keyClass,
                              plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr, &key,
                              &disposition) == plat::ERROR_SUCCESS) {
        const int32_t values[3] = {ShowMoon, int32_t(Style), ShowCities};
        plat::RegSetValueExA(key, SettingsValueName, 0, plat::REG_DWORD,
                             reinterpret_cast<const uint8_t*>(&values[0]), sizeof values[0]);
        plat::RegSetValueExA(key, StyleValueName, 0, plat::REG_DWORD,
                             reinterpret_cast<const uint8_t*>(&values[1]), sizeof values[1]);
        plat::RegSetValueExA(key, ShowCitiesValueName, 0, plat::REG_DWORD,
                             reinterpret_cast<const uint8_t*>(&values[2]), sizeof values[2]);
        const int32_t clouds = Clouds;
        plat::RegSetValueExA(key, CloudsValueName, 0, plat::REG_DWORD, reinterpret_cast<const uint8_t*>(&clouds),
                             sizeof clouds);
        plat::RegCloseKey(key);
    }
    plat::EndDialog(dialog, 1);
}

// ScreenSaverConfigureDialog - the configuration dialog's procedure.
//
// Given:
//    dialog   the dialog
//    message  the message, with its wParam and lParam
//
// Returned (function value):
//             1 for WM_INITDIALOG and the OK and Cancel commands, else 0
//
// Notes:
//    1. WM_INITDIALOG: string 1007 and the settings read, the "Show moon" box
//       checked for any value but 0, the "Twilight and city lights" box for
//       Style 1, the cities' box for ShowCities 1, the "Live clouds" box
//       for Clouds not 0. WM_COMMAND IDOK: the boxes' states become
//       ShowMoon, Style, ShowCities and Clouds and are stored, and the
//       dialog ends with 1; IDCANCEL ends it with 0.
//       WM_HELP: a message box about the saver (result 0).
intptr_t ScreenSaverConfigureDialog(plat::Window dialog, unsigned message, uintptr_t wParam,
                                    intptr_t lParam) {
    (void)lParam;
    switch (message) {
    case plat::WM_INITDIALOG:
        LoadSaverStrings();
        ReadSettings();
        // Any value but 0 draws the Moon, so any value but 0 shows checked.
        plat::SendDlgItemMessageA(dialog, IDC_SHOW_MOON, plat::BM_SETCHECK,
                                  ShowMoon != 0 ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
        plat::SendDlgItemMessageA(dialog, IDC_STYLE, plat::BM_SETCHECK,
                                  Style == MapStyle::Realistic ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
        plat::SendDlgItemMessageA(dialog, IDC_SHOW_CITIES, plat::BM_SETCHECK,
                                  ShowCities != 0 ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
        plat::SendDlgItemMessageA(dialog, IDC_CLOUDS, plat::BM_SETCHECK,
                                  Clouds != 0 ? plat::BST_CHECKED : plat::BST_UNCHECKED, 0);
        return 1;
    case plat::WM_COMMAND:
        switch (static_cast<int>(wParam & 0xFFFF)) {
        case plat::IDOK:
            StoreSettings(dialog);
            return 1;
        case plat::IDCANCEL:
            plat::EndDialog(dialog, 0);
            return 1;
        default:
            return 0;
        }
    case plat::WM_HELP:
        plat::MessageBoxA(dialog, "Terralume: screen saver edition.", "Terralume Screen Saver",
                          plat::MB_OK);
        return 0;
    default:
        return 0;
    }
}

// RegisterConfigureDialogClasses - the dialog's window classes: none beyond
// the system's, so there is nothing to register.
//
// Returned (function value):
//    1: the dialog may be shown
int RegisterConfigureDialogClasses(plat::Instance instance) {
    (void)instance;
    return 1;
}

// ResetSettingsState - tests only: the state at process start.
void ResetSettingsState() {
    ShowMoon = 1;
    Style = MapStyle::Classic;
    ShowCities = 0;
    CitiesList[0] = '\0';
    Clouds = 0;
    SaverKeyName[0] = '\0';
}
