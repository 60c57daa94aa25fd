// update.cpp - one update of the wallpaper: the monitors asked for, every
// picture drawn (DrawWholeMap, a whole map per monitor), written where the
// desktop takes files, handed to the desktop, the pictures before it pruned
// to one (or the refused ones deleted), and everything let go.
//
// Every step that fails says so once (faults.cpp) and leaves what the
// desktop shows as it was: an update whose pictures cannot all be drawn and
// written hands none over.
#include "wallpaper/wallpaper.h"

#include "mapdata/cloud_map.h"
#include "wallpaper/clouds.h"

#include <algorithm>

namespace wallpaper {

namespace {

// The text without each of the paths in it: a fault's kind, which should
// not change with the files' names of every update.
std::string WithoutPaths(std::string text, const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
        if (p.path.empty()) continue;
        for (size_t at = text.find(p.path); at != std::string::npos; at = text.find(p.path, at)) {
            text.erase(at, p.path.size());
        }
    }
    return text;
}

// Says a fault once (see FaultIsNew).
void Say(const Home& home, const std::string& step, const std::string& kind, const std::string& text) {
    if (FaultIsNew(step, kind)) home.say(text);
}

// The target cut to the largest picture that may be drawn, its shape kept
// (a desktop larger than that is left to the desktop to scale).
Target WithinLimit(const Target& target) {
    const int longest = std::max(target.width, target.height);
    if (longest <= MaxMapPictureSide) return target;
    const double cut = double(MaxMapPictureSide) / longest;
    Target smaller = target;
    smaller.width = std::max(1, std::min(MaxMapPictureSide, int(target.width * cut)));
    smaller.height = std::max(1, std::min(MaxMapPictureSide, int(target.height * cut)));
    for (plat::Rect& map : smaller.maps) {
        map.left = int(map.left * cut);
        map.top = int(map.top * cut);
        map.right = std::max(map.left + 1, std::min(smaller.width, int(map.right * cut)));
        map.bottom = std::max(map.top + 1, std::min(smaller.height, int(map.bottom * cut)));
    }
    return smaller;
}

// The options of the maps of an update: the settings over the stored
// setting; the fit is each map's own.
MapOptions BaseOptions(const Settings& settings) {
    MapOptions options;
    MapOptionsFromSetting(&options);
    options.style = settings.style;
    if (settings.showMoon) options.showMoon = *settings.showMoon;
    options.centreLongitude = settings.centreLongitude;
    options.twilightLines = settings.twilightLines;
    if (settings.showCities) options.showCities = *settings.showCities;
    if (settings.cities) options.cities = *settings.cities;
    if (settings.clouds) options.clouds = *settings.clouds;
    return options;
}

// The cloud map for an update: the cached one on the first, a new one when
// due (said once per kind of failure, the last good map kept).
void RefreshClouds(const Home& home, const Settings& settings, const std::vector<Target>& targets) {
    int widest = 0;
    for (const Target& t : targets)
        for (const plat::Rect& m : t.maps) widest = std::max(widest, int(m.right - m.left));
    int64_t time = 0;
    std::string source, why;
    if (!CloudMapInUse(&time, &source)) {
        CloudMap cached;
        if (clouds::LoadCachedClouds(*home.clouds, &cached, &why)) OfferCloudMap(&cached);
    }
    std::string configured = settings.cloudsSource;
    if (configured.empty()) {
        char stored[2048];
        CloudsSourceFromSetting(stored, sizeof stored);
        configured = stored;
    }
    CloudMap map;
    std::string what;
    const clouds::FetchResult result = clouds::FetchClouds(
        *home.clouds, clouds::SourceFor(configured, widest), false, clouds::Limits{}, nullptr, &map, &what);
    if (result == clouds::FetchResult::Fetched) {
        OfferCloudMap(&map);
        FaultsCleared("clouds");
    } else if (result == clouds::FetchResult::NotModified) {
        FreeCloudMap(&map);
        FaultsCleared("clouds");
    } else {
        FreeCloudMap(&map);
        // The kind: the line without its details (after a colon).
        if (result == clouds::FetchResult::Failed) Say(home, "clouds", what.substr(0, what.find(':')), "clouds: " + what);
    }
}

// Draws one whole map of width by height pixels on dc.
bool DrawMap(plat::Surface dc, int width, int height, MapOptions options, const Settings& settings,
             double julianDate) {
    options.fit = settings.fit.value_or(FitForShape(width, height));
    return DrawWholeMap(dc, width, height, options, julianDate);
}

// Draws a target's picture on a new surface; false, with nothing held, when
// a surface cannot be had or a map cannot be drawn.
bool DrawPicture(const Home& home, const Target& target, const MapOptions& options, const Settings& settings,
                 double julianDate, Surface* surface) {
    *surface = Surface{};
    if (!home.newSurface(target.width, target.height, surface)) return false;
    const bool filling = target.maps.size() == 1 && target.maps[0].left == 0 && target.maps[0].top == 0 &&
                         target.maps[0].right == target.width && target.maps[0].bottom == target.height;
    bool drawn = true;
    if (filling) {
        drawn = DrawMap(surface->dc, target.width, target.height, options, settings, julianDate);
    } else {
        // Each map on a surface of its own size, copied to its place: a Moon
        // at a monitor's edge stays on that monitor, and between the
        // monitors the picture stays black.
        for (const plat::Rect& map : target.maps) {
            const int width = map.right - map.left, height = map.bottom - map.top;
            Surface part;
            if (!home.newSurface(width, height, &part)) {
                drawn = false;
                break;
            }
            drawn = DrawMap(part.dc, width, height, options, settings, julianDate) &&
                    plat::BitBlt(surface->dc, map.left, map.top, width, height, part.dc, 0, 0, plat::SRCCOPY) != 0;
            home.freeSurface(&part);
            if (!drawn) break;
        }
    }
    if (!drawn) home.freeSurface(surface);
    return drawn;
}

// The file's name of a path: what follows the last separator.
std::string FileName(const Home& home, const std::string& path) {
    const size_t at = path.rfind(home.separator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

// MapOptionsFor - the drawing's options of one map of a wallpaper.
//
// Given:
//    settings       the wallpaper's
//    width, height  the map's pixels
//
// Returned (function value):
//                   the style, central meridian and twilight lines of the
//                   settings, the Moon as they say or else as the stored
//                   setting ShowMoon says, the fit they ask for or else the
//                   map's (FitForShape)
MapOptions MapOptionsFor(const Settings& settings, int width, int height) {
    MapOptions options = BaseOptions(settings);
    options.fit = settings.fit.value_or(FitForShape(width, height));
    return options;
}

// Update - one update of the wallpaper.
//
// Given:
//    home      the home's functions
//    setter    the desktop's setter: its name, layout, and whether it takes files
//    settings  what the maps are drawn with
//
// Returned (function value):
//              Set when every picture was drawn, written and taken;
//              DesktopNotReached when the monitors could not be asked
//              (nothing else done); Failed otherwise
//
// Notes:
//    1. The monitors: where the desktop is reached but tells no sizes, one
//       monitor of UnknownMonitorWidth by UnknownMonitorHeight, said once
//       with the home's reason. The pictures: Targets for the setter's
//       layout, each within MaxMapPictureSide (shape kept), drawn for one
//       Julian date with MapOptionsFor.
//    2. With files: the folder made, each picture written under a new name
//       (PicturePath, one wall-clock stamp for the update) and its pixels
//       let go at once; without, the pixels are handed over. A picture that
//       cannot be drawn or written ends the drawing: none is handed over and
//       the files written are deleted.
//    3. After the setter: the files it did not take are deleted; of those it
//       took the one before is kept (PrunePictures), and when it took all,
//       the pictures of monitors gone are removed. Then every surface, the
//       whole map's pictures (ReleaseWholeMap) and the home's memory
//       (afterUpdate) are let go.
//    4. The faults are said once each (FaultIsNew) under the steps
//       "monitors", "size", "draw", "write" and "set", as "NAME: what" for
//       the desktop's answers; a step that works clears its own.
UpdateResult Update(const Home& home, const Setter& setter, const Settings& settings) {
    MonitorReading reading;
    std::string error;
    if (!home.monitors(&reading, &error)) {
        Say(home, "monitors", error, setter.name + ": " + error);
        return UpdateResult::DesktopNotReached;
    }
    FaultsCleared("monitors");
    if (reading.monitors.empty()) {
        Monitor unknown;
        unknown.name = "screen";
        unknown.width = UnknownMonitorWidth;
        unknown.height = UnknownMonitorHeight;
        reading.monitors.push_back(unknown);
        Say(home, "size", reading.why,
            setter.name + ": " + reading.why + "; the picture is " + std::to_string(UnknownMonitorWidth) + "x" +
                std::to_string(UnknownMonitorHeight));
    } else {
        FaultsCleared("size");
    }

    const std::vector<Target> targets = Targets(reading.monitors, setter.layout);
    const double julianDate = home.julianDateNow();
    const int64_t stamp = home.unixMillisecondsNow();
    const MapOptions options = BaseOptions(settings);
    if (options.clouds && options.style == MapStyle::Realistic && home.clouds != nullptr)
        RefreshClouds(home, settings, targets);
    std::string folder;
    bool ok = true;
    if (setter.wantsFiles && !home.pictureFolder(&folder, &error)) {
        Say(home, "write", error, error);
        ok = false;
    }
    std::vector<Picture> pictures;
    for (size_t i = 0; ok && i < targets.size(); ++i) {
        Picture picture;
        picture.target = WithinLimit(targets[i]);
        const Target& t = picture.target;
        if (!DrawPicture(home, t, options, settings, julianDate, &picture.surface)) {
            Say(home, "draw", "map",
                "cannot draw a " + std::to_string(t.width) + "x" + std::to_string(t.height) + " map");
            ok = false;
            break;
        }
        if (setter.wantsFiles) {
            picture.path = PicturePath(home, folder, t.name, stamp);
            std::string why;
            const bool written = home.writePicture(picture.path, picture, &why);
            home.freeSurface(&picture.surface);
            if (!written) {
                Say(home, "write", why, "cannot write " + picture.path + ": " + why);
                ok = false;
                break;
            }
        }
        pictures.push_back(picture);
    }
    // The maps' pictures go now; the pictures' own pixels after the setter.
    ReleaseWholeMap();
    if (ok) {
        FaultsCleared("draw");
        FaultsCleared("write");
        ok = home.set(&pictures, settings, &error);
        if (ok) {
            FaultsCleared("set");
        } else {
            Say(home, "set", WithoutPaths(error, pictures), setter.name + ": " + error);
        }
    }
    if (setter.wantsFiles) {
        // Pictures the desktop never got: the ones it shows stay, and
        // failing updates do not fill the folder.
        std::vector<std::string> taken;
        for (const Picture& p : pictures) {
            if (p.path.empty()) continue;
            if (ok || p.taken) {
                taken.push_back(FileName(home, p.path));
            } else {
                home.removeFile(p.path);
            }
        }
        if (!taken.empty()) PrunePictures(home, folder, taken, ok, stamp);
    }
    for (Picture& p : pictures) {
        if (p.surface.dc != nullptr) home.freeSurface(&p.surface);
    }
    if (home.afterUpdate != nullptr) home.afterUpdate();
    return ok ? UpdateResult::Set : UpdateResult::Failed;
}

}  // namespace wallpaper
