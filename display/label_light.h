// label_light.h - a city label's text laid over the realistic map in
// linear light.
#ifndef TERRALUME_DISPLAY_LABEL_LIGHT_H
#define TERRALUME_DISPLAY_LABEL_LIGHT_H

#include "platform/platform.h"

// DrawLabelInLinearLight - one label, its text with a one-pixel outline,
// blended over the realistic map's own pixels in linear light and drawn
// with one SetDIBitsToDevice.
//
// Given:
//    surface   the window's surface, the map drawn on it
//    font      the labels' font
//    box       the label's box in window coordinates (right and bottom
//              excluded), the outline's pixel on each side included
//    text      the label's text
//    ink       the text's colour
//    outline   the outline's colour
//
// Returned (function value):
//              false, with nothing drawn, where this cannot be done: no
//              realistic map under the whole box, or a text mask not of
//              32-bit pixels; the caller then draws the label itself
//
// Notes:
//    The text is drawn once, white on black, into a mask whose coverage
//    (0..255) is the ink's share of each pixel; the outline's share is the
//    largest coverage within one pixel, so the outline is the text grown by
//    a pixel all round. Each pixel is the map's, then the outline over it,
//    then the ink over that, mixed in linear light.
bool DrawLabelInLinearLight(plat::Surface surface, plat::Font font, const plat::Rect& box, const char* text,
                            plat::ColorRef ink, plat::ColorRef outline);

// Frees the text mask.
void ReleaseLabelLight();

#endif
