// saver_window.h - the saver window's procedure and the once-a-minute
// relayout. ScreenSaverProc and MapRect are declared in display/display.h,
// the state the frame's parts read in display/frame_state.h.
#ifndef TERRALUME_DISPLAY_SAVER_WINDOW_H
#define TERRALUME_DISPLAY_SAVER_WINDOW_H

#include <cstdint>

#include "display/frame_state.h"
#include "platform/platform.h"

extern int LastMinuteDrawn;     // tm_min of the last relayout, -1 before the first
extern int TicksToSkip;         // timer ticks still to be ignored
extern uint16_t TimerHandle;    // SetTimer's result, 0 when no timer runs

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

// Releases the cached base map, the Earth palette and the Earth picture.
void ReleaseDisplayResources();

// Tests only: back to the state at process start.
void ResetSaverWindowState();

#endif
