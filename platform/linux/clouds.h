// clouds.h - the Linux home of the live cloud map (clouds.cpp): its cache,
// the clouds command, the map for render, the saver's fetch in the
// background.
#ifndef TERRALUME_PLATFORM_LINUX_CLOUDS_H
#define TERRALUME_PLATFORM_LINUX_CLOUDS_H

#include <string>

#include "platform/linux/options.h"
#include "wallpaper/clouds.h"

namespace hosts {

// The files, the clock and the lines of the Linux program.
const clouds::CloudsHome& LinuxCloudsHome();

// The source: --clouds-source, else CloudsSource in the settings file, else
// the default's for the largest map drawn.
std::string CloudsSource(const options::CommandLine& line, int largestMapWidth);

// A cloud map file handed to the drawing (render --clouds FILE), its time
// the file's; false with the error line.
bool LoadCloudFile(const std::string& path, std::string* error);

// The cached map handed to the drawing; false with why when there is none.
bool LoadCachedCloudMap(std::string* why);

// The saver's clouds on a thread of its own: the cached map, decoded while
// the Earth's pictures are (the first frame waits for it), then a new one
// when due, which comes to the drawing at a later relayout. StopCloudFetch
// ends a transfer under way.
void StartSaverClouds(const std::string& source);
void StopCloudFetch();
bool CloudFetchRunning();

// `terralume clouds --update | --status`; the exit status.
int RunClouds(const options::CommandLine& line);

}  // namespace hosts

#endif
