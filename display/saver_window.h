// saver_window.h - the saver window's procedure and the once-a-minute
// relayout. ScreenSaverProc and MapRect, the map's place in window
// coordinates, are declared in platform/platform.h.
#ifndef TERRALUME_DISPLAY_SAVER_WINDOW_H
#define TERRALUME_DISPLAY_SAVER_WINDOW_H

#include <cstdint>

#include "platform/platform.h"

extern int LineHeight;          // one text line in pixels, reserved above the map
extern int DisplayColours;      // 1, 16 or 256; 0 until the first window decides it
extern int DisplayTrueColour;   // 1 when the display shows more than 256 colours
extern double CentreLongitude;  // the map's central meridian, degrees east, -180..180
extern int LastMinuteDrawn;     // tm_min of the last relayout, -1 before the first
extern int TicksToSkip;         // timer ticks still to be ignored
extern uint16_t TimerHandle;    // SetTimer's result, 0 when no timer runs
extern char SaverKeyName[40];   // string 1007: the setting's registry subkey

constexpr uintptr_t SaverTimerId = 200;
constexpr uint16_t SaverTimerInterval = 1000;  // milliseconds

// The per-tick work: the status line, or a whole relayout at a new minute.
void UpdateDisplay(plat::Window window, plat::Surface surface);

// Whether the frames are drawn in realistic style.
bool RealisticStyle();

// Chooses a new random MapRect within the window's client area.
bool ChooseMapRect(plat::Window window);

// A uniformly drawn integer from low to high inclusive.
int RandomInRange(int low, int high);

// Loads string 1007 into SaverKeyName.
void LoadSaverStrings();

// Deletes BaseMapBitmap, if any.
void ReleaseMapBitmap();

// Releases the cached base map, the Earth palette and the Earth picture.
void ReleaseDisplayResources();

// Tests only: back to the state at process start.
void ResetSaverWindowState();

#endif
