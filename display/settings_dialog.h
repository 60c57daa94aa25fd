// settings_dialog.h - the settings, ShowMoon and Style, and the
// configuration dialog that changes them. ScreenSaverConfigureDialog and
// RegisterConfigureDialogClasses are declared in platform/platform.h.
#ifndef TERRALUME_DISPLAY_SETTINGS_DIALOG_H
#define TERRALUME_DISPLAY_SETTINGS_DIALOG_H

extern int ShowMoon;  // 0: no Moon marker; any other value: the marker is drawn
extern int Style;     // StyleClassic or StyleRealistic (platform.h), as chosen

// Sets ShowMoon and Style from the stored setting.
void ReadSettings();

// Tests only: back to the state at process start.
void ResetSettingsState();

#endif
