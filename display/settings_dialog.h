// settings_dialog.h - the setting, ShowMoon and Style under the registry
// subkey that string 1007 names, and the configuration dialog that changes
// them. ScreenSaverConfigureDialog, RegisterConfigureDialogClasses and
// MapOptionsFromSetting are declared in display/display.h.
#ifndef TERRALUME_DISPLAY_SETTINGS_DIALOG_H
#define TERRALUME_DISPLAY_SETTINGS_DIALOG_H

#include "display/display.h"

extern int ShowMoon;         // 0: no Moon marker; any other value: the marker is drawn
extern MapStyle Style;       // as chosen
extern int ShowCities;       // 1: the cities and their local times are drawn
constexpr int MaxCitiesListBytes = 4096;
extern char CitiesList[MaxCitiesListBytes];  // the text value Cities: which cities; empty for the default
extern int Clouds;           // not 0: the live cloud map drawn (realistic style)
extern char SaverKeyName[40];  // string 1007: the setting's registry subkey

// Loads string 1007 into SaverKeyName.
void LoadSaverStrings();

// Sets ShowMoon and Style from the stored setting.
void ReadSettings();

// Tests only: back to the state at process start.
void ResetSettingsState();

#endif
