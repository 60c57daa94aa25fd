// display_state.h - every display module back to its state at process start,
// for tests and benchmarks that run the saver window more than once in one
// process. It forgets; releasing is the window's destruction's job, except
// for the Moon icon, the frame's table and the realistic style's pictures,
// which live as long as the process and which their modules' resets release.
#ifndef TERRALUME_TESTS_DISPLAY_STATE_H
#define TERRALUME_TESTS_DISPLAY_STATE_H

#include "display/day_night_frame.h"
#include "display/moon_marker.h"
#include "display/realistic_frame.h"
#include "display/realistic_moon.h"
#include "display/saver_window.h"
#include "display/settings_dialog.h"
#include "display/status_line.h"
#include "display/vector_base_map.h"
#include "mapdata/earth_image.h"

inline void ResetDisplayModules() {
    ResetSaverWindowState();
    ResetDayNightFrameState();
    ResetVectorBaseMapState();
    ResetEarthImageState();
    ResetMoonMarkerState();
    ResetRealisticFrameState();
    ResetRealisticMoonState();
    ResetStatusLineState();
    ResetSettingsState();
}

#endif
