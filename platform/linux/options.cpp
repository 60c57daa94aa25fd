// options.cpp - the one table of options of the Linux program and its reader.
//
// Every option is written with one dash or two ("-root" and "--root" are the
// same), as XScreenSaver passes them; a value follows as the next argument or
// after "=". The first argument may name a command, `info`, `render` or
// `wallpaper`; with none the program is the saver (own window, root window
// or preview).
#include "platform/linux/options.h"

#include "wallpaper/clouds.h"

#include "platform/linux/wallpaper.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace options {

namespace {

// Digits only, in 1..limit.
bool ParseBoundedInt(const char* text, size_t length, long limit, long* out) {
    if (length == 0 || length > 10) return false;
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value > limit) return false;
    *out = value;
    return true;
}

bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strpbrk(text, "xX");
    if (x == nullptr) return false;
    long w = 0, h = 0;
    if (!ParseBoundedInt(text, static_cast<size_t>(x - text), MaxImageSide, &w)) return false;
    if (!ParseBoundedInt(x + 1, std::strlen(x + 1), MaxImageSide, &h)) return false;
    if (w < 1 || h < 1) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Days from 1970-01-01 to a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The proleptic Gregorian date (month 1-12) of a day counted from
// 1970-01-01: DaysFromCivil undone.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;  // March = 0
    *day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    *month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

// Longest value an error line echoes whole, in characters; a longer one is
// shown as its start and end around "...". A value of 120 KB on the command
// line would otherwise make a message of 120 KB.
constexpr size_t MaxEchoed = 80;

bool ContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at text (at most length bytes), or 0 when
// it is not one: a lone continuation byte, a sequence cut short, a lead byte
// no sequence starts with, one that spells a code point the long way, or a
// UTF-16 surrogate.
size_t SequenceLength(const unsigned char* text, size_t length) {
    const unsigned char c = text[0];
    const size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || n > length) return 0;
    for (size_t i = 1; i < n; ++i) {
        if (!ContinuationByte(text[i])) return 0;
    }
    if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) ||
        (c == 0xF0 && text[1] < 0x90) || (c == 0xF4 && text[1] > 0x8F)) {
        return 0;
    }
    return n;
}

// Text as an error message shows it: control characters (a newline in an
// argument, say, or a C1 control) and bytes that are no UTF-8 as '?', so the
// message stays one line of text and the terminal reads no command from it.
std::string Printable(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        const size_t n = SequenceLength(bytes + i, length - i);
        const bool control = n == 0 || (n == 1 && (bytes[i] < 0x20 || bytes[i] == 0x7F)) ||
                             (n == 2 && bytes[i] == 0xC2 && bytes[i + 1] <= 0x9F);
        if (control) {
            out += '?';
            ++i;
        } else {
            out.append(text + i, n);
            i += n;
        }
    }
    return out;
}

// Printable text cut in the middle to MaxEchoed characters (UTF-8
// sequences kept whole: Printable leaves only whole ones).
std::string Echoed(const char* text, size_t length) {
    const std::string printable = Printable(text, length);
    std::vector<size_t> starts;  // where each character begins
    for (size_t i = 0; i < printable.size(); ++i) {
        if (!ContinuationByte(static_cast<unsigned char>(printable[i]))) starts.push_back(i);
    }
    if (starts.size() <= MaxEchoed) return printable;
    const size_t head = MaxEchoed / 2, tail = MaxEchoed - head - 3;
    return printable.substr(0, starts[head]) + "..." + printable.substr(starts[starts.size() - tail]);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// n digits at text into out; false unless all n are digits.
bool Digits(const char* text, int n, int* out) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    *out = value;
    return true;
}

// ---------------------------------------------------------------------------
// The table. Each row names an option, the modes it belongs to and what it
// does to the command line; the reader below finds the row and applies it.

// The modes an option belongs to.
constexpr unsigned InSaver = 1;   // the default mode and the X11 modes
constexpr unsigned InInfo = 2;
constexpr unsigned InRender = 4;
constexpr unsigned InWallpaper = 8;
constexpr unsigned InClouds = 16;
constexpr unsigned InAll = InSaver | InInfo | InRender | InWallpaper | InClouds;

// What reading keeps besides the command line itself.
struct Reading {
    CommandLine* line;
    bool root;          // --root given
    bool window;        // --window or --fullscreen given
    bool haveSize;      // --size given
    int count;          // options given
    std::string why;    // set by an Apply that refuses for a reason of its own
};

// Applies one option to the reading: value is its value, or null for an
// option that takes none. False when the value is not one the option takes.
using Apply = bool (*)(Reading* reading, const char* value);

bool SetHelp(Reading* r, const char*) { r->line->help = true; return true; }
bool SetVersion(Reading* r, const char*) { r->line->version = true; return true; }
bool SetWindow(Reading* r, const char*) { r->window = true; return true; }
bool SetFullscreen(Reading* r, const char*) { r->line->fullscreen = r->window = true; return true; }
bool SetRoot(Reading* r, const char*) { r->root = true; return true; }
bool SetMono(Reading* r, const char*) { r->line->colours = 1; return true; }
bool SetAddToXScreenSaver(Reading* r, const char*) { r->line->addToXScreenSaver = true; return true; }
bool SetJson(Reading* r, const char*) { r->line->json = true; return true; }
bool SetPreview(Reading* r, const char*) { r->line->preview = true; return true; }
bool SetFill(Reading* r, const char*) { r->line->fill = true; return true; }
bool NoEffect(Reading*, const char*) { return true; }

bool SetMoon(Reading* r, const char*) { r->line->showMoon = true; return true; }
bool SetNoMoon(Reading* r, const char*) { r->line->showMoon = false; return true; }
bool SetDisplay(Reading* r, const char* value) { r->line->display = value; return true; }

// The cloud map. render's --clouds takes a file or none (the cache).
bool SetClouds(Reading* r, const char* value) {
    r->line->clouds = true;
    if (value != nullptr) {
        if (*value == '\0') return false;
        r->line->cloudsFile = value;
    }
    return true;
}
bool SetNoClouds(Reading* r, const char*) {
    r->line->clouds = false;
    r->line->cloudsFile.clear();
    return true;
}
bool SetCloudsSource(Reading* r, const char* value) {
    std::string why;
    if (!clouds::UrlAllowed(value, &why)) {
        r->why = "is not an address to fetch: " + why;
        return false;
    }
    r->line->cloudsSource = value;
    return true;
}
bool SetCloudsUpdate(Reading* r, const char*) {
    if (r->line->cloudsStatus) return false;
    r->line->cloudsUpdate = true;
    return true;
}
bool SetCloudsStatus(Reading* r, const char*) {
    if (r->line->cloudsUpdate) return false;
    r->line->cloudsStatus = true;
    return true;
}

// wallpaper.
bool SetEvery(Reading* r, const char* value) {
    long minutes = 0;
    if (!ParseBoundedInt(value, std::strlen(value), 60, &minutes) || minutes < 1) return false;
    r->line->wallpaperEvery = static_cast<int>(minutes);
    return true;
}
bool SetOnce(Reading* r, const char*) { r->line->wallpaperOnce = true; return true; }
bool SetFit(Reading* r, const char* value) {
    if (std::strcmp(value, "stretch") == 0) {
        r->line->wallpaperFit = MapFit::Stretch;
    } else if (std::strcmp(value, "contain") == 0) {
        r->line->wallpaperFit = MapFit::Contain;
    } else if (std::strcmp(value, "cover") == 0) {
        r->line->wallpaperFit = MapFit::Cover;
    } else {
        return false;
    }
    return true;
}
// A longitude as for render, or home.
bool SetWallpaperCentre(Reading* r, const char* value) {
    if (std::strcmp(value, "home") == 0) {
        r->line->wallpaperHome = true;
        return true;
    }
    r->line->wallpaperHome = false;
    return ParseLongitude(value, &r->line->centre);
}
bool SetSetter(Reading* r, const char* value) {
    if (*value == '\0') return false;
    r->line->wallpaperSetter = value;
    return true;
}
bool SetLockScreen(Reading* r, const char*) { r->line->wallpaperLockScreen = true; return true; }
bool SetService(Reading* r, WallpaperService service) {
    if (r->line->wallpaperService != ServiceRun && r->line->wallpaperService != service) return false;
    r->line->wallpaperService = service;
    return true;
}
bool SetEnable(Reading* r, const char*) { return SetService(r, ServiceEnable); }
bool SetDisable(Reading* r, const char*) { return SetService(r, ServiceDisable); }
bool SetAutostart(Reading* r, const char*) { return SetService(r, ServiceAutostart); }
bool SetStatus(Reading* r, const char*) { return SetService(r, ServiceStatus); }

bool SetWindowId(Reading* r, const char* value) {
    if (!ParseWindowId(value, &r->line->windowId)) return false;
    r->line->mode = ModeWindowId;
    r->line->haveWindowId = true;
    return true;
}

// A time, or "now": the clock, as without the option.
bool SetTime(Reading* r, const char* value) {
    if (std::strcmp(value, "now") == 0) {
        r->line->haveTime = false;
        return true;
    }
    r->line->haveTime =
        ParseTime(value, &r->line->unixSeconds, &r->line->milliseconds, &r->why);
    return r->line->haveTime;
}

bool SetSize(Reading* r, const char* value) {
    r->haveSize = ParseSize(value, &r->line->width, &r->line->height);
    return r->haveSize;
}

bool SetColours(Reading* r, const char* value) {
    const int colours = std::strcmp(value, "256") == 0 ? 256
                        : std::strcmp(value, "16") == 0 ? 16
                        : std::strcmp(value, "1") == 0  ? 1
                                                        : 0;
    if (colours == 0) return false;
    r->line->colours = colours;
    return true;
}

bool SetSeed(Reading* r, const char* value) {
    long seed = 0;
    if (!ParseBoundedInt(value, std::strlen(value), 2147483647L, &seed)) return false;
    r->line->seed = static_cast<unsigned>(seed);
    r->line->haveSeed = true;
    return true;
}

bool SetStyle(Reading* r, const char* value) {
    if (std::strcmp(value, "classic") == 0) {
        r->line->style = MapStyle::Classic;
    } else if (std::strcmp(value, "realistic") == 0) {
        r->line->style = MapStyle::Realistic;
    } else {
        return false;
    }
    return true;
}

bool SetTwilightLines(Reading* r, const char*) { r->line->twilightLines = true; return true; }

// A list of cities: shown, unless it is "none". What it names is checked
// when it is read (one warning for each entry that names nothing).
bool SetCities(Reading* r, const char* value) {
    r->line->cities = value;
    r->line->showCities = true;
    return true;
}
bool SetShowCities(Reading* r, const char*) { r->line->showCities = true; return true; }
bool SetNoCities(Reading* r, const char*) { r->line->showCities = false; return true; }
bool SetCity(Reading* r, const char* value) {
    if (*value == '\0') return false;
    r->line->infoCities.push_back(value);
    return true;
}

bool SetCentre(Reading* r, const char* value) { return ParseLongitude(value, &r->line->centre); }

bool SetOutput(Reading* r, const char* value) {
    if (*value == '\0') return false;
    r->line->output = value;
    return true;
}

struct OptionRow {
    const char* name;      // without dashes
    const char* value;     // the value's name in the help, null: no value
    unsigned modes;
    Apply apply;
    const char* refusal;   // after the option's name, the message for a value apply
                           // refuses (%s: the value); null when it refuses none
    const char* help;      // null: accepted, not listed (an alias or a no-op)
};

const OptionRow Options[] = {
    {"help", nullptr, InAll, SetHelp, nullptr, "show this help and exit"},
    {"h", nullptr, InAll, SetHelp, nullptr, nullptr},
    {"version", nullptr, InAll, SetVersion, nullptr, "show the version and exit"},

    {"window", nullptr, InSaver, SetWindow, nullptr, "a window of its own (the default)"},
    {"fullscreen", nullptr, InSaver, SetFullscreen, nullptr, "that window over the whole screen"},
    {"root", nullptr, InSaver, SetRoot, nullptr,
     "full screen in $XSCREENSAVER_WINDOW, else in the root window"},
    {"window-id", "ID", InSaver, SetWindowId, ": %s is not a window id (0x1a00007 or 27262983)",
     "the preview in window ID (hex 0x... or decimal); wins over --root"},
    {"time", "T", InInfo | InRender, SetTime,
     ": %s is not a time like 2006-06-21T12:00:00Z, 2006-06-21T14:00:00+02:00 or now"
     " (years 1583-9999)",
     "the time, 2006-06-21T12:00:00Z or with an offset, 2006-06-21T14:00:00+02:00"
     " (default: now)"},
    {"json", nullptr, InInfo, SetJson, nullptr, "one JSON object instead of text"},
    {"city", "NAME", InInfo, SetCity, " needs a city's name",
     "a city's local time, sunrise and sunset (as many as given)"},
    {"size", "WxH", InRender, SetSize, ": %s is not a size WxH, each from 1 to 16384",
     "the image, each side 1 to 16384 (default 1024x768; 2048x1024 with --fill)"},

    {"style", "NAME", InSaver | InRender, SetStyle, ": %s is not a style: classic or realistic",
     "classic, or realistic: twilight and city lights (default: the settings file's"
     " Style, else classic)"},
    {"style", "NAME", InWallpaper, SetStyle, ": %s is not a style: classic or realistic",
     "realistic, twilight and city lights (the default), or classic"},
    {"twilight-lines", nullptr, InSaver | InRender | InWallpaper, SetTwilightLines, nullptr,
     "the realistic style with lines at sunrise and the ends of the three twilights"},
    {"moon", nullptr, InSaver | InRender | InWallpaper, SetMoon, nullptr,
     "show the Moon (over the settings file's ShowMoon)"},
    {"no-moon", nullptr, InSaver | InRender | InWallpaper, SetNoMoon, nullptr,
     "hide the Moon (over the settings file's ShowMoon)"},
    {"colours", "N", InSaver | InRender, SetColours, ": %s is not a colour class: 256, 16 or 1",
     "256: the Earth picture (default); 16 or 1: the coastline map in 16 colours or"
     " monochrome"},
    {"colors", "N", InSaver | InRender, SetColours, ": %s is not a colour class: 256, 16 or 1",
     nullptr},
    {"mono", nullptr, InSaver | InRender, SetMono, nullptr,
     "monochrome: the coastline map, as --colours 1"},
    {"cities", "LIST", InSaver | InInfo | InRender | InWallpaper, SetCities, nullptr,
     "these cities with their local times: names separated by ';', or"
     " Name|lat|lon|Zone, default or none (over the settings file's Cities=)"},
    {"show-cities", nullptr, InSaver | InRender | InWallpaper, SetShowCities, nullptr,
     "show the cities of the settings file's Cities= (else the default ones)"},
    {"no-cities", nullptr, InSaver | InRender | InWallpaper, SetNoCities, nullptr,
     "hide the cities (over the settings file's ShowCities)"},
    {"clouds", nullptr, InSaver | InWallpaper, SetClouds, nullptr,
     "realistic: the live cloud map, fetched every three hours (over the settings"
     " file's Clouds)"},
    {"clouds", "[FILE]", InRender, SetClouds, " needs a file name",
     "clouds from FILE (a JPEG or PNG cloud map), or without FILE the cached map"},
    {"no-clouds", nullptr, InSaver | InRender | InWallpaper, SetNoClouds, nullptr,
     "no clouds (over the settings file's Clouds)"},
    {"clouds-source", "URL", InSaver | InWallpaper | InClouds, SetCloudsSource, nullptr,
     "the cloud map's address, https:// (default: the live-cloud-maps of EUMETSAT"
     " data)"},
    {"update", nullptr, InClouds, SetCloudsUpdate, " cannot go with --status",
     "fetch the cloud map now (a conditional request)"},
    {"status", nullptr, InClouds, SetCloudsStatus, " cannot go with --update",
     "the cached map's age and source, the last failure"},
    {"display", "NAME", InSaver, SetDisplay, nullptr, "the X display (default $DISPLAY)"},
    {"add-to-xscreensaver", nullptr, InSaver, SetAddToXScreenSaver, nullptr,
     "list terralume in ~/.xscreensaver and exit"},
    // XScreenSaver's standard options: accepted; the saver chooses its own
    // visual and colours, and has no frame rate to show.
    {"install", nullptr, InSaver, NoEffect, nullptr, nullptr},
    {"noinstall", nullptr, InSaver, NoEffect, nullptr, nullptr},
    {"visual", "V", InSaver, NoEffect, nullptr, nullptr},
    {"fps", nullptr, InSaver, NoEffect, nullptr, nullptr},
    {"no-fps", nullptr, InSaver, NoEffect, nullptr, nullptr},

    {"seed", "N", InRender, SetSeed, ": %s is not a seed from 0 to 2147483647",
     "fixes the map's random place, 0 to 2147483647"},
    {"preview", nullptr, InRender, SetPreview, nullptr,
     "as the preview window draws: no status line, no Moon"},
    {"fill", nullptr, InRender, SetFill, nullptr,
     "the whole map over the whole image, for a wallpaper: no status line"},
    {"centre", "LON", InRender, SetCentre, ": %s is not a longitude from -180 to 180",
     "the map's central meridian, degrees east, -180 to 180 (default 0)"},
    {"center", "LON", InRender, SetCentre, ": %s is not a longitude from -180 to 180", nullptr},
    {"o", "FILE", InRender, SetOutput, " needs a file name",
     "the picture: FILE.png a PNG, FILE.jpg or FILE.jpeg a JPEG; - a PNG on standard"
     " output"},
    {"output", "FILE", InRender, SetOutput, " needs a file name", nullptr},

    {"every", "MIN", InWallpaper, SetEvery, ": %s is not a number of minutes from 1 to 60",
     "minutes between updates, 1 to 60 (default 5)"},
    {"once", nullptr, InWallpaper, SetOnce, nullptr, "one update, then exit"},
    {"fit", "FIT", InWallpaper, SetFit, ": %s is not a fit: stretch, contain or cover",
     "stretch, contain (whole, on black) or cover (cropped); default: stretch within"
     " 12.5% of 2:1, else contain"},
    {"centre", "LON|home", InWallpaper, SetWallpaperCentre,
     ": %s is not a longitude from -180 to 180 (degrees east) or home",
     "the central meridian, degrees east (default 0); home: the local time zone's"},
    {"center", "LON|home", InWallpaper, SetWallpaperCentre,
     ": %s is not a longitude from -180 to 180 (degrees east) or home", nullptr},
    // Its help lists the setters' table (UsageText).
    {"setter", "NAME", InWallpaper, SetSetter, " needs a setter's name or a command",
     "the desktop's setter in place of the one found: "},
    {"lock-screen", nullptr, InWallpaper, SetLockScreen, nullptr,
     "KDE's lock screen shows the picture too (also LockScreen=1 in terralume.conf)"},
    {"enable", nullptr, InWallpaper, SetEnable, " cannot go with --disable or --autostart",
     "turn the wallpaper service on for this user, then exit"},
    {"disable", nullptr, InWallpaper, SetDisable, " cannot go with --enable or --autostart",
     "turn it off, then exit"},
    {"status", nullptr, InWallpaper, SetStatus, " cannot go with --enable, --disable or --autostart",
     "the setter and why, the monitors, the last and next update, the last failure,"
     " the service"},
    // The XDG autostart entry's command line: runs only where the service
    // was turned on without systemd.
    {"autostart", nullptr, InWallpaper, SetAutostart, " cannot go with --enable or --disable", nullptr},
};

// The row of that name for the mode; else any row of that name (so that
// the message can say the option is another mode's), else null.
const OptionRow* FindOption(const char* name, size_t length, unsigned modeBit) {
    const OptionRow* found = nullptr;
    for (const OptionRow& entry : Options) {
        if (std::strlen(entry.name) == length && std::strncmp(entry.name, name, length) == 0) {
            if (entry.modes & modeBit) return &entry;
            if (found == nullptr) found = &entry;
        }
    }
    return found;
}

// The message for a value that row refuses: the option as written, then the
// row's refusal with the value (quoted, printable, cut to a readable length)
// for "%s"; or, when the row's Apply said why, that. An option without a
// value is refused for what it goes with.
std::string Refused(const std::string& shown, const OptionRow& row, const char* value,
                    const std::string& why) {
    // value is null for an option that takes none (--disable after --enable).
    const std::string quoted = value ? "'" + Echoed(value, std::strlen(value)) + "'" : std::string();
    if (!why.empty()) return shown + ": " + quoted + " " + why;
    std::string text = row.refusal;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, quoted);
    return shown + text;
}

}  // namespace

// Printable - a text as an error message shows it.
//
// Given:
//    text  any text
//
// Returned (function value):
//          the text with control characters (a newline in a path, say) and
//          bytes that are no UTF-8 as '?', so that the message stays one
//          line of text
std::string Printable(const char* text) { return Printable(text, std::strlen(text)); }

// Echoed - a value from outside as an error message echoes it.
//
// Given:
//    text  any text: an argument, a path, a variable's value
//
// Returned (function value):
//          the text as Printable gives it, cut in the middle to at most 80
//          characters ("start...end") when it is longer
std::string Echoed(const char* text) { return Echoed(text, std::strlen(text)); }

// ParseTime - a time as written on the command line.
//
// Given:
//    text          YYYY-MM-DDTHH:MM:SS[.fff...] and then Z, or an offset
//                  from UTC as +HH:MM, -HH:MM, +HHMM or +HH (ISO 8601): a
//                  Gregorian date and time, of a moment of the UTC years
//                  1583 to 9999
//
// Returned (function value):
//                  false for anything else, and nothing written to the time
//
// Returned:
//    unixSeconds   seconds since 1970-01-01T00:00:00Z
//    milliseconds  the fraction's first three digits, 0..999
//    why           when false for a reason an error line should say (a
//                  second 60 that is no leap second), that reason; else empty
//
// Notes:
//    1. Second 60 is a leap second, which UTC inserts only as 23:59:60 at
//       the end of a month's last day. It is taken as second 59 of the same
//       minute, the last whole second the clock record can hold (POSIX time
//       has no 60th second); at any other moment it is refused.
//    2. Before 1583 the Julian dates of the saver follow the Julian
//       calendar; an ISO 8601 time is Gregorian, so those years are refused.
bool ParseTime(const char* text, int64_t* unixSeconds, int* milliseconds, std::string* why) {
    why->clear();
    int year, month, day, hour, minute, second;
    if (std::strlen(text) < 20) return false;
    if (!Digits(text, 4, &year) || text[4] != '-' || !Digits(text + 5, 2, &month) ||
        text[7] != '-' || !Digits(text + 8, 2, &day) || text[10] != 'T' ||
        !Digits(text + 11, 2, &hour) || text[13] != ':' || !Digits(text + 14, 2, &minute) ||
        text[16] != ':' || !Digits(text + 17, 2, &second)) {
        return false;
    }
    const char* rest = text + 19;
    int fraction = 0;
    if (*rest == '.') {
        ++rest;
        int digits = 0;
        while (*rest >= '0' && *rest <= '9') {
            if (digits < 3) fraction = fraction * 10 + (*rest - '0');
            ++digits;
            ++rest;
        }
        if (digits == 0) return false;
        for (; digits < 3; ++digits) fraction *= 10;
    }

    // The zone: Z, or the offset east of UTC in minutes.
    int offset = 0;
    if (std::strcmp(rest, "Z") != 0) {
        if (*rest != '+' && *rest != '-') return false;
        const int sign = *rest == '-' ? -1 : 1;
        const char* zone = rest + 1;
        int offsetHours = 0, offsetMinutes = 0;
        const size_t length = std::strlen(zone);
        if (!Digits(zone, 2, &offsetHours)) return false;
        if (length == 5 && zone[2] == ':') {
            if (!Digits(zone + 3, 2, &offsetMinutes)) return false;
        } else if (length == 4) {
            if (!Digits(zone + 2, 2, &offsetMinutes)) return false;
        } else if (length != 2) {
            return false;
        }
        if (offsetHours > 23 || offsetMinutes > 59) return false;
        offset = sign * (offsetHours * 60 + offsetMinutes);
    }

    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const int lastDay = monthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > lastDay || hour > 23 || minute > 59 || second > 60) return false;

    const bool leapSecond = second == 60;
    const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                            minute * 60 + (leapSecond ? 59 : second) - int64_t(offset) * 60;
    if (seconds < DaysFromCivil(1583, 1, 1) * 86400 ||
        seconds >= DaysFromCivil(10000, 1, 1) * 86400) {
        return false;
    }
    if (leapSecond) {
        // 23:59:59 UTC of a month's last day: the next second starts a month.
        int64_t nextYear = 0;
        int nextMonth = 0, nextDay = 0;
        CivilFromDays((seconds + 1) / 86400, &nextYear, &nextMonth, &nextDay);
        if ((seconds + 1) % 86400 != 0 || nextDay != 1) {
            *why = "is no leap second: UTC inserts those only as 23:59:60 on the last day of a "
                   "month";
            return false;
        }
    }
    *unixSeconds = seconds;
    *milliseconds = fraction;
    return true;
}

// ParseWindowId - an X window id as written on the command line.
//
// Given:
//    text  hexadecimal after "0x" (or "0X"), else decimal
//
// Returned (function value):
//          false unless the whole text is one id, 1 to 0x1FFFFFFF (X
//          resource ids have 29 bits), and nothing written then
//
// Returned:
//    id    the window id
bool ParseWindowId(const char* text, unsigned long* id) {
    int base = 10;
    const char* digits = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text + 2;
    }
    if (*digits == '\0') return false;
    for (const char* p = digits; *p != '\0'; ++p) {
        const bool ok = base == 16 ? std::strchr("0123456789abcdefABCDEF", *p) != nullptr
                                   : (*p >= '0' && *p <= '9');
        if (!ok) return false;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(digits, nullptr, base);
    // X resource ids have 29 bits.
    if (errno != 0 || value == 0 || value > 0x1FFFFFFFull) return false;
    *id = static_cast<unsigned long>(value);
    return true;
}

// ParseLongitude - a longitude as written on the command line.
//
// Given:
//    text     a decimal number of degrees east: an optional sign, digits
//             with at most one decimal point, nothing else
//
// Returned (function value):
//             false for anything else or a number outside -180..180, and
//             nothing written then
//
// Returned:
//    degrees  the longitude
bool ParseLongitude(const char* text, double* degrees) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0, points = 0;
    for (; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
        } else if (*p == '.' && points == 0) {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 30) return false;
    // strtod reads the decimal point of the C locale, which numbers keep.
    const double value = std::strtod(text, nullptr);
    if (!(value >= -180.0 && value <= 180.0)) return false;
    *degrees = value;
    return true;
}

// ParseCommandLine - the command line of the Linux program, by the options
// table.
//
// Given:
//    argc, argv         the arguments, argv[0] the program
//    screensaverWindow  XSCREENSAVER_WINDOW, or null when unset
//
// Returned (function value):
//                       false on an unknown option, an option of another
//                       mode, a missing or malformed value, or an argument
//                       out of place
//
// Returned:
//    line               the command line read
//    error              when false, one line saying what is wrong (no program
//                       name, no newline)
//
// Notes:
//    1. The first argument may name a command, info, render or wallpaper.
//       Without one
//       the mode is the preview of --window-id, else the root of --root or
//       of XSCREENSAVER_WINDOW alone, else the own window of --window or
//       --fullscreen, else ModeDefault.
//    2. Each option's row applies it; --help and --version end the checks.
//       "--" ends the options (no arguments follow: any that do are out of
//       place). --add-to-xscreensaver takes no other option. render needs
//       -o; --fill without --size renders 2048x1024.
//    3. Values, option names and stray arguments are echoed cut to a
//       readable length (Echoed).
bool ParseCommandLine(int argc, char** argv, const char* screensaverWindow,
                      CommandLine* line, std::string* error) {
    *line = CommandLine{};
    Reading reading = {line, false, false, false, 0, std::string()};
    int first = 1;
    unsigned modeBit = InSaver;
    if (argc > 1 && std::strcmp(argv[1], "info") == 0) {
        line->mode = ModeInfo;
        modeBit = InInfo;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "render") == 0) {
        line->mode = ModeRender;
        modeBit = InRender;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "wallpaper") == 0) {
        line->mode = ModeWallpaper;
        modeBit = InWallpaper;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "clouds") == 0) {
        line->mode = ModeClouds;
        modeBit = InClouds;
        first = 2;
    }

    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            *error = "unexpected argument '" + Echoed(arg) + "' (see --help)";
            return false;
        }
        const char* name = arg + (arg[1] == '-' ? 2 : 1);
        const char* equals = std::strchr(name, '=');
        const size_t nameLength = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
        const OptionRow* entry = FindOption(name, nameLength, modeBit);
        const std::string shown = Echoed(arg, static_cast<size_t>(name - arg) + nameLength);
        if (entry == nullptr) {
            *error = "unknown option " + shown + " (see --help)";
            return false;
        }
        if ((entry->modes & modeBit) == 0) {
            const char* where = modeBit == InInfo        ? "info"
                                : modeBit == InRender    ? "render"
                                : modeBit == InWallpaper ? "wallpaper"
                                : modeBit == InClouds    ? "clouds"
                                                         : "the saver";
            *error = shown + " is not an option of " + where + " (see --help)";
            return false;
        }
        const char* value = nullptr;
        if (entry->value != nullptr && entry->value[0] == '[') {
            // A value that may be left out: given with '=', or the next
            // argument when it is no option.
            if (equals) {
                value = equals + 1;
            } else if (i + 1 < argc && argv[i + 1][0] != '-') {
                value = argv[++i];
            }
        } else if (entry->value != nullptr) {
            if (equals) {
                value = equals + 1;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                *error = shown + " needs a value (" + entry->value + ")";
                return false;
            }
        } else if (equals) {
            *error = shown + " takes no value";
            return false;
        }
        ++reading.count;
        if (!entry->apply(&reading, value)) {
            *error = Refused(shown, *entry, value, reading.why);
            return false;
        }
    }
    if (line->help || line->version) return true;
    if (line->addToXScreenSaver) {
        if (reading.count > 1) {
            *error = "--add-to-xscreensaver takes no other option";
            return false;
        }
        return true;
    }

    if (line->mode == ModeRender) {
        if (line->output.empty()) {
            *error = "render needs -o FILE.png, -o FILE.jpg or -o FILE.jpeg (or -o - for standard output)";
            return false;
        }
        if (!reading.haveSize && line->fill) {
            line->width = 2048;
            line->height = 1024;
        }
    }
    if (line->mode == ModeClouds && !line->cloudsUpdate && !line->cloudsStatus) {
        *error = "clouds needs --update or --status";
        return false;
    }
    // --status takes --setter (the setter asked about); the others draw nothing.
    if (line->mode == ModeWallpaper && line->wallpaperService == ServiceStatus) {
        const CommandLine defaults;
        if (line->wallpaperEvery != defaults.wallpaperEvery || line->wallpaperOnce || line->style ||
            line->twilightLines || line->wallpaperFit || line->wallpaperHome || line->centre != 0 ||
            line->showMoon || line->wallpaperLockScreen) {
            *error = "--status takes no other option but --setter";
            return false;
        }
    }
    if (line->mode == ModeWallpaper && line->wallpaperService != ServiceRun &&
        line->wallpaperService != ServiceStatus) {
        // The service runs with its own command line (the unit's, the
        // autostart entry's): options given here would be lost.
        const CommandLine defaults;
        if (line->wallpaperEvery != defaults.wallpaperEvery || line->wallpaperOnce || line->style ||
            line->twilightLines || line->wallpaperFit || line->wallpaperHome || line->centre != 0 ||
            !line->wallpaperSetter.empty() || line->showMoon || line->wallpaperLockScreen || line->clouds ||
            !line->cloudsSource.empty()) {
            *error = "--enable, --disable and --autostart take no other option";
            return false;
        }
    }
    if (line->mode == ModeDefault) {
        // The preview's --window-id has already won. Next --root, then the
        // own window; XScreenSaver sets XSCREENSAVER_WINDOW for a full-screen
        // launch, so the variable alone also means that window.
        const bool haveVariable = screensaverWindow != nullptr && *screensaverWindow != '\0';
        if (reading.root || (haveVariable && !reading.window)) {
            line->mode = ModeRoot;
            if (haveVariable) {
                if (!ParseWindowId(screensaverWindow, &line->windowId)) {
                    *error = "XSCREENSAVER_WINDOW: '" + Echoed(screensaverWindow) +
                             "' is not a window id";
                    return false;
                }
                line->haveWindowId = true;
            }
        } else if (reading.window) {
            line->mode = ModeWindow;
        }
    }
    return true;
}

// OptionTable - the options table as the packaging checks read it: each
// row's name, value, modes and whether --help lists it, in the table's order.
std::vector<OptionEntry> OptionTable() {
    std::vector<OptionEntry> table;
    for (const OptionRow& entry : Options) {
        table.push_back({entry.name, entry.value, (entry.modes & InSaver) != 0,
                         (entry.modes & InInfo) != 0, (entry.modes & InRender) != 0,
                         (entry.modes & InWallpaper) != 0, entry.help != nullptr});
    }
    return table;
}

namespace {

// The help's width: every line shorter than a terminal of 80 columns.
constexpr size_t HelpWidth = 79;
// The column an option's help starts at.
constexpr size_t HelpColumn = 24;

// Text wrapped at blanks into lines of at most HelpWidth characters, the
// first starting after first (already in the line), the others indented by
// indent blanks.
std::string Wrapped(const std::string& first, const std::string& text, size_t indent) {
    std::string out = first, line = first;
    size_t at = 0;
    bool lineHasWord = false;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (lineHasWord && line.size() + 1 + word.size() > HelpWidth) {
            out += "\n" + std::string(indent, ' ');
            line = std::string(indent, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += " ";
            line += " ";
        }
        out += word;
        line += word;
        lineHasWord = true;
    }
    return out + "\n";
}

// One option's help: "  --name VALUE" and its help from HelpColumn (on the
// next line when the name reaches it), wrapped.
std::string OptionHelp(const OptionRow& entry) {
    std::string left = std::string(std::strlen(entry.name) == 1 ? "  -" : "  --") + entry.name;
    if (entry.value) left += std::string(" ") + entry.value;
    std::string help = entry.help;
    if (entry.apply == SetSetter) {
        help += desktop::SetterNames() + ", or 'COMMAND {}': a program run with the picture's "
                                         "path in place of {}";
    }
    if (left.size() + 2 > HelpColumn) {
        return left + "\n" + Wrapped(std::string(HelpColumn, ' '), help, HelpColumn);
    }
    left.resize(HelpColumn, ' ');
    return Wrapped(left, help, HelpColumn);
}

}  // namespace

// StyleAsked - the style the command line asks for.
//
// Given:
//    line  the command line read
//
// Returned (function value):
//          --style's; else realistic when --twilight-lines is given, as the
//          lines belong to that style; else none (the setting's style)
std::optional<MapStyle> StyleAsked(const CommandLine& line) {
    if (line.style) return line.style;
    if (line.twilightLines) return MapStyle::Realistic;
    return std::nullopt;
}

// NotApplied - the options given that cannot change the picture.
//
// Given:
//    line   the command line read
//    depth  the bits per pixel the picture is drawn at: 32 (more than 256
//           colours), 8, 4 or 1 (the coastline map below 8)
//
// Returned (function value):
//           one line for each option given that the picture cannot show,
//           saying why, in the order of the checks below; empty when every
//           option applies. The picture is right without them: a note,
//           not an error.
//
// Notes:
//    1. The realistic style needs more than 256 colours: the coastline
//       map (--colours 16 or 1, --mono) and screens of 256 colours or
//       fewer show the classic style, without twilight lines.
//    2. --twilight-lines with --style classic: the classic style has none.
//    3. render: --moon with --preview (the preview draws no Moon), --seed
//       with --fill (the whole map has no random place).
std::vector<std::string> NotApplied(const CommandLine& line, int depth) {
    std::vector<std::string> notes;
    const bool realisticAsked = StyleAsked(line) == MapStyle::Realistic;
    std::string classicWhy;  // why the realistic style cannot be drawn, if not
    if (depth < 8 && line.colours < 256) {
        classicWhy = std::string("the coastline map (") +
                     (line.colours == 1 ? "--colours 1, --mono" : "--colours 16") +
                     ") is drawn in the classic style only";
    } else if (depth < 32) {
        classicWhy = "a screen of 256 colours or fewer shows the classic style only";
    }
    if (line.style == MapStyle::Realistic && !classicWhy.empty()) {
        notes.push_back("--style realistic has no effect: " + classicWhy);
    }
    if (line.twilightLines) {
        if (line.style == MapStyle::Classic) {
            notes.push_back("--twilight-lines has no effect: the classic style of --style classic "
                            "draws no twilight lines");
        } else if (realisticAsked && !classicWhy.empty()) {
            notes.push_back("--twilight-lines has no effect: " + classicWhy);
        }
    }
    if (line.mode == ModeRender) {
        if (line.preview && line.showMoon == true) {
            notes.push_back("--moon has no effect: the preview (--preview) draws no Moon");
        }
        if (line.fill && line.haveSeed) {
            notes.push_back("--seed has no effect: the whole map of --fill has no random place");
        }
    }
    return notes;
}

// UsageText - the --help text of a mode.
//
// Given:
//    mode  ModeInfo, ModeRender or ModeWallpaper for that command's help;
//          any other for the saver's (with the list of commands)
//
// Returned (function value):
//          the usage lines, what the mode does, then each option of the
//          mode that the table lists, with its help; no line longer than 79
//          characters
std::string UsageText(Mode mode) {
    unsigned bit = InSaver;
    std::string text;
    switch (mode) {
    case ModeInfo:
        bit = InInfo;
        text = "usage: terralume info [options]\n\n"
               "Where the Sun and the Moon stand at a moment: the Julian date, sidereal time,\n"
               "right ascension and declination, the sub-solar and sub-lunar points and the\n"
               "Moon's phase.\n";
        break;
    case ModeRender:
        bit = InRender;
        text = "usage: terralume render [options] -o FILE.png|FILE.jpg|-\n\n"
               "One frame of the saver, or with --fill the whole map, to a PNG or JPEG file.\n";
        break;
    case ModeClouds:
        bit = InClouds;
        text = "usage: terralume clouds --update | --status [--clouds-source URL]\n\n"
               "The live cloud map: fetched now (--update, whatever the schedule), or the\n"
               "cached map's age and source and the last failure (--status).\n";
        break;
    case ModeWallpaper:
        bit = InWallpaper;
        text = "usage: terralume wallpaper [options]\n"
               "       terralume wallpaper --enable | --disable\n\n"
               "The Earth now as the desktop's background, kept current: every few minutes,\n"
               "when a monitor changes and after the machine wakes.\n";
        break;
    default:
        text = "usage: terralume [--window [--fullscreen] | --root | --window-id ID] [options]\n"
               "       terralume --add-to-xscreensaver\n"
               "       terralume info [options]\n"
               "       terralume render [options] -o FILE\n"
               "       terralume wallpaper [options]\n"
               "       terralume clouds --update | --status\n\n"
               "The Earth lit by the Sun now: a screen saver, a window, a picture, a live\n"
               "wallpaper. Without a mode and without a display, terralume renders the Earth\n"
               "now to a PNG and prints its path. 'terralume info --help', 'render --help',\n"
               "'wallpaper --help' and 'clouds --help' show the options of those commands.\n";
        break;
    }
    text += "\nOptions take one dash or two; a value follows as the next argument or after\n"
            "'='.\n\n";
    for (const OptionRow& entry : Options) {
        if (entry.help != nullptr && (entry.modes & bit) != 0) text += OptionHelp(entry);
    }
    if (bit == InSaver) {
        text += "\nAlso accepted from XScreenSaver, without effect: -install, -noinstall,\n"
                "-visual V, -fps, -no-fps.\n";
    }
    if (bit == InSaver || bit == InClouds || bit == InRender || bit == InWallpaper) {
        text += "\nThe live clouds are the maps of matteason/live-cloud-maps. Contains modified\n"
                "EUMETSAT data.\n";
    }
    return text;
}

}  // namespace options
