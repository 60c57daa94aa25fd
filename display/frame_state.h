// frame_state.h - the saver window's state that the parts of its frame read:
// the line reserved above the map, the colour class, whether the display
// shows true colour, and the options the window draws with. The window
// (saver_window.cpp) owns and sets them; the frames, the base map, the Moon
// and the status line only read them.
#ifndef TERRALUME_DISPLAY_FRAME_STATE_H
#define TERRALUME_DISPLAY_FRAME_STATE_H

#include "display/display.h"

extern int LineHeight;          // one text line in pixels, reserved above the map
extern int DisplayColours;      // 1, 16 or 256; 0 until the first window decides it
extern int DisplayTrueColour;   // 1 when the display shows more than 256 colours
extern MapOptions SaverOptions; // what the window draws: its creator's, else the setting's

#endif
