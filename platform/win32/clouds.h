// clouds.h - the Windows home of the live cloud map (clouds.cpp).
#ifndef TERRALUME_PLATFORM_WIN32_CLOUDS_H
#define TERRALUME_PLATFORM_WIN32_CLOUDS_H

namespace clouds {
struct CloudsHome;
}

// The cache's files in %LOCALAPPDATA%\Terralume, the clock and the lines.
const clouds::CloudsHome& Win32CloudsHome();

// With the setting Clouds on (and the realistic style): the cached map to
// the drawing, and with fetch a newer one, when due, from a thread of its
// own, taken at a later relayout.
void StartSaverClouds(bool fetch);

#endif
