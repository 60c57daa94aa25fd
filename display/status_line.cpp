// status_line.cpp - the line above the map: the local time to the second, the
// zone name in effect, and the weekday with the date, in the user's regional
// format; green on black, centred on the map, its bottom on the map's top.
//
// The regional settings are read once, at window creation; the zone names
// with each local clock reading, so the name is the one in effect then. Every text is formatted with a bound: no setting, zone name or
// string-table pattern can write past a buffer.
#include "display/status_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/frame_state.h"
#include "ephemeris/time_scales.h"
#include "resources/resource_ids.h"

LocaleSettingsRecord LocaleSettings = {};
char ZoneNames[2][128] = {};

static char TextSlots[TextSlotCount][TextSlotSize] = {};
static int NextTextSlot = 0;

// ConvertZoneName - a zone name of 16-bit code units as single bytes.
//
// Given:
//    units, count  the name: at most count units, 0-terminated or not
//    size          the bytes at out
//
// Returned:
//    out           units 0..255 as bytes of the same value, ending before the
//                  terminator or the first unit above 255; always terminated
//                  within size bytes (nothing written for size 0)
void ConvertZoneName(const uint16_t* units, size_t count, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    size_t n = 0;
    while (n < count && n + 1 < size && units[n] != 0 && units[n] <= 255) {
        out[n] = static_cast<char>(units[n]);
        n++;
    }
    out[n] = '\0';
}

// The zone names of TimeZoneRecord as it stands.
static void TakeZoneNames() {
    ConvertZoneName(TimeZoneRecord.StandardName, std::size(TimeZoneRecord.StandardName),
                    ZoneNames[0], sizeof ZoneNames[0]);
    ConvertZoneName(TimeZoneRecord.DaylightName, std::size(TimeZoneRecord.DaylightName),
                    ZoneNames[1], sizeof ZoneNames[1]);
}

// ReadTimeZoneNames - the zone names from the zone query.
//
// Notes:
//    1. Fills TimeZoneRecord and takes ZoneNames[0] (standard) and
//       ZoneNames[1] (daylight saving) from it.
void ReadTimeZoneNames() {
    plat::GetTimeZoneInformation(&TimeZoneRecord);
    TakeZoneNames();
}

// Cuts a terminated text after its first count characters (in the code
// page of the "A" calls, so no character is split).
static void CutToCharacters(char* text, int count) {
    const char* end = text;
    for (int i = 0; i < count && *end != '\0'; i++) end = plat::CharNextA(end);
    text[end - text] = '\0';
}

// ReadLocaleSettings - the regional settings into LocaleSettings.
//
// Notes:
//    1. The profile section "intl": iDate (default 0), iTime (0), sDate
//       ("/"), sTime (":"), s1159 ("AM") and s2359 ("PM"), each cut to its
//       field's characters: one for the separators, four for the suffixes.
void ReadLocaleSettings() {
    LocaleSettings.dateOrder = static_cast<int>(plat::GetProfileIntA("intl", "iDate", 0));
    LocaleSettings.clock = static_cast<int>(plat::GetProfileIntA("intl", "iTime", 0));
    plat::GetProfileStringA("intl", "sDate", "/", LocaleSettings.dateSeparator,
                            sizeof LocaleSettings.dateSeparator);
    CutToCharacters(LocaleSettings.dateSeparator, 1);
    plat::GetProfileStringA("intl", "sTime", ":", LocaleSettings.timeSeparator,
                            sizeof LocaleSettings.timeSeparator);
    CutToCharacters(LocaleSettings.timeSeparator, 1);
    for (int i = 0; i < 2; i++) {
        plat::GetProfileStringA("intl", i == 0 ? "s1159" : "s2359", i == 0 ? "AM" : "PM",
                                LocaleSettings.suffixes[i], sizeof LocaleSettings.suffixes[i]);
        CutToCharacters(LocaleSettings.suffixes[i], 4);
    }
}

// LoadTextSlot - a string-table entry in the next of ten rotating slots.
//
// Given:
//    id  the entry
//
// Returned (function value):
//        the slot, holding the entry (at most 78 characters) or, for a
//        missing one, empty; valid until ten further loads
const char* LoadTextSlot(unsigned id) {
    char* slot = TextSlots[NextTextSlot];
    slot[0] = '\0';
    plat::LoadStringA(plat::ModuleInstance, id, slot, TextSlotSize - 1);
    slot[TextSlotSize - 1] = '\0';
    NextTextSlot = (NextTextSlot + 1) % TextSlotCount;
    return slot;
}

// PatternTakes - whether a printf pattern converts exactly the arguments of
// kinds, in order: 'i' an int (%d), 'l' a long (%ld), 's' a text (%s).
// Flags, a width and a precision in digits are allowed; "%%" converts nothing.
static bool PatternTakes(const char* pattern, const char* kinds) {
    for (const char* p = pattern; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0", *p)) p++;
        while (*p >= '0' && *p <= '9') p++;
        if (*p == '.') {
            p++;
            while (*p >= '0' && *p <= '9') p++;
        }
        const bool isLong = *p == 'l';
        if (isLong) p++;
        char kind;
        if (*p == 'd' || *p == 'i') {
            kind = isLong ? 'l' : 'i';
        } else if (*p == 's' && !isLong) {
            kind = 's';
        } else {
            return false;
        }
        if (*kinds != kind) return false;
        kinds++;
    }
    return *kinds == '\0';
}

// A pattern from the string table, or the built-in one when the entry is
// missing or converts other arguments than the caller passes.
static const char* LoadPattern(unsigned id, const char* kinds, const char* builtIn) {
    const char* pattern = LoadTextSlot(id);
    return pattern[0] != '\0' && PatternTakes(pattern, kinds) ? pattern : builtIn;
}

// A setting's text as a terminated copy of at most n - 1 bytes and count
// characters.
template <size_t n>
static void SettingText(const char (&field)[n], int count, char (&out)[n]) {
    std::memcpy(out, field, n);
    out[n - 1] = '\0';
    CutToCharacters(out, count);
}

// snprintf with a pattern checked by PatternTakes; out is always terminated.
static void FormatChecked(char* out, size_t size, const char* pattern, ...) {
    if (out == nullptr || size == 0) return;
    va_list arguments;
    va_start(arguments, pattern);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(out, size, pattern, arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
}

// FormatClockTime - the clock time in the regional format.
//
// Given:
//    hour, minute, second  hour 0-23
//    size                  the bytes at out
//
// Returned:
//    out                   with the 24-hour clock string 200's pattern, else
//                          string 201's with the hour 1-12 and its suffix;
//                          never more than size bytes, terminated
//
// Notes:
//    1. A pattern that is missing or converts other arguments than these is
//       replaced by the built-in one.
void FormatClockTime(int hour, int minute, int second, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    char separator[sizeof LocaleSettings.timeSeparator];
    SettingText(LocaleSettings.timeSeparator, 1, separator);
    if (LocaleSettings.clock == 1) {
        const char* pattern = LoadPattern(IDS_CLOCK_24, "isisi", "%02d%s%02d%s%02d");
        FormatChecked(out, size, pattern, hour, separator, minute, separator, second);
    } else {
        int shown = hour % 12;
        if (shown == 0) shown = 12;
        char suffix[sizeof LocaleSettings.suffixes[0]];
        SettingText(LocaleSettings.suffixes[hour >= 12 ? 1 : 0], 4, suffix);
        const char* pattern = LoadPattern(IDS_CLOCK_12, "isisis", "%d%s%02d%s%02d %s");
        FormatChecked(out, size, pattern, shown, separator, minute, separator, second, suffix);
    }
}

// FormatClockMinutes - the clock time to the minute in the regional format,
// as the status line shows it but without the seconds: the city labels'.
//
// Given:
//    hour, minute  hour 0-23
//    size          the bytes at out
//
// Returned:
//    out           hour and minute separated by sTime: two-digit hours on
//                  the 24-hour clock, else the hour 1-12 and its suffix;
//                  never more than size bytes, terminated
void FormatClockMinutes(int hour, int minute, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    char separator[sizeof LocaleSettings.timeSeparator];
    SettingText(LocaleSettings.timeSeparator, 1, separator);
    if (separator[0] == '\0') std::snprintf(separator, sizeof separator, ":");
    if (LocaleSettings.clock == 1) {
        std::snprintf(out, size, "%02d%s%02d", hour, separator, minute);
    } else {
        int shown = hour % 12;
        if (shown == 0) shown = 12;
        char suffix[sizeof LocaleSettings.suffixes[0]];
        SettingText(LocaleSettings.suffixes[hour >= 12 ? 1 : 0], 4, suffix);
        std::snprintf(out, size, suffix[0] != '\0' ? "%d%s%02d %s" : "%d%s%02d%s", shown, separator, minute,
                      suffix);
    }
}

// FormatCalendarDate - the weekday name and the date in the regional format.
//
// Given:
//    day, month, year  month 1-12, the full year
//    weekday           0 = Sunday (strings 16-22); out of range, no name
//    size              the bytes at out
//
// Returned:
//    out               string 203's pattern with the name and the three
//                      fields in the order iDate gives, separated by sDate;
//                      never more than size bytes, terminated
void FormatCalendarDate(int day, int month, int year, int weekday, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    const char* name =
        weekday >= 0 && weekday <= 6 ? LoadTextSlot(IDS_WEEKDAY_SUNDAY + weekday) : "";
    const char* pattern = LoadPattern(IDS_DATE, "slsisl", "%s %ld%s%02d%s%02ld");
    int first, second, third;
    if (LocaleSettings.dateOrder == 1) {
        first = day, second = month, third = year;
    } else if (LocaleSettings.dateOrder == 2) {
        first = year, second = month, third = day;
    } else {
        first = month, second = day, third = year;
    }
    char separator[sizeof LocaleSettings.dateSeparator];
    SettingText(LocaleSettings.dateSeparator, 1, separator);
    FormatChecked(out, size, pattern, name, static_cast<long>(first), separator, second,
                  separator, static_cast<long>(third));
}

// Appends at most what fits of text (up to limit bytes of it) to the
// terminated contents of out, which holds size bytes.
static void AppendText(char* out, size_t size, const char* text, size_t limit = ~size_t(0)) {
    size_t length = std::strlen(out);
    for (size_t i = 0; i < limit && text[i] != '\0' && length + 1 < size; i++) {
        out[length++] = text[i];
    }
    out[length] = '\0';
}

// BuildStatusText - the text of the status line.
//
// Given:
//    now   a local clock reading
//    size  the bytes at out
//
// Returned:
//    out   three blanks, the clock time, the zone name in effect, the
//          weekday and date, three blanks; never more than size bytes
void BuildStatusText(const std::tm* now, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    char part[TextSlotSize];
    AppendText(out, size, "   ");
    FormatClockTime(now->tm_hour, now->tm_min, now->tm_sec, part, sizeof part);
    AppendText(out, size, part);
    AppendText(out, size, " ");
    AppendText(out, size, ZoneNames[now->tm_isdst != 0 ? 1 : 0], sizeof ZoneNames[0]);
    AppendText(out, size, " ");
    FormatCalendarDate(now->tm_mday, now->tm_mon + 1, now->tm_year + 1900, now->tm_wday, part,
                       sizeof part);
    AppendText(out, size, part);
    AppendText(out, size, "   ");
}

// The width of text in the surface's current font, pixels.
static int TextWidth(plat::Surface surface, const char* text) {
    plat::Rect extent = {0, 0, 0, 0};
    plat::DrawTextA(surface, text, -1, &extent, plat::DT_CALCRECT | plat::DT_SINGLELINE);
    return extent.right - extent.left;
}

// A smaller font for a line too wide for its window, kept while the room
// and the surface's own font (its face and cell height) stay the same; its
// size is fitted to the widest the line can be, so that it stays the same
// from second to second and from day to day.
static plat::Font FittedFont = nullptr;
static int FittedFontWidth = 0;  // of the text it was fitted to, in it
static int FittedFontRoom = 0;
static int FittedFontOwnHeight = 0;  // the surface's own font's cell height
static char FittedFontFace[plat::LF_FACESIZE] = "";

// ReleaseStatusLineFont - deletes the smaller font of a line too wide for
// its window, if there is one, and clears it.
void ReleaseStatusLineFont() {
    if (FittedFont) plat::DeleteObject(FittedFont);
    FittedFont = nullptr;
    FittedFontWidth = 0;
    FittedFontRoom = 0;
    FittedFontOwnHeight = 0;
    FittedFontFace[0] = '\0';
}

// The widest status text of now's year in the surface's current font: of
// every weekday name and both zone names, with two-digit hours, days and
// months, and now's own text.
static void WidestStatusText(plat::Surface surface, const std::tm* now, char* out, size_t size) {
    BuildStatusText(now, out, size);
    int widest = TextWidth(surface, out);
    std::tm wide = *now;
    wide.tm_hour = 22;  // 10 PM on the 12-hour clock
    wide.tm_min = 58;
    wide.tm_sec = 58;
    wide.tm_mday = 28;
    wide.tm_mon = 11;
    char text[80];
    for (int isdst = 0; isdst < 2; isdst++) {
        for (int weekday = 0; weekday < 7; weekday++) {
            wide.tm_isdst = isdst;
            wide.tm_wday = weekday;
            BuildStatusText(&wide, text, sizeof text);
            const int width = TextWidth(surface, text);
            if (width > widest) {
                widest = width;
                std::snprintf(out, size, "%s", text);
            }
        }
    }
}

// The width of text in font, pixels.
static int WidthIn(plat::Surface surface, plat::Font font, const char* text) {
    plat::Font previous = plat::SelectObject(surface, font);
    const int width = TextWidth(surface, text);
    plat::SelectObject(surface, previous);
    return width;
}

// A font of the face, height pixels of cell height; *width gets the width of
// text in it. None when the font cannot be made.
static plat::Font MakeFont(plat::Surface surface, const char* face, int height, const char* text,
                           int* width) {
    plat::Font font = plat::CreateFontA(height, 0, 0, 0, plat::FW_NORMAL, 0, 0, 0,
                                        plat::DEFAULT_CHARSET, plat::OUT_TT_PRECIS,
                                        plat::CLIP_DEFAULT_PRECIS, plat::ANTIALIASED_QUALITY,
                                        plat::VARIABLE_PITCH | plat::FF_SWISS, face);
    if (font != nullptr) *width = WidthIn(surface, font, text);
    return font;
}

// The largest font of the face, smaller than the surface's current one, in
// which text is at most room pixels wide: searched from the current cell
// height scaled by room / the text's width in it, down to the first that
// fits (1 pixel at the least, whatever its width), then up while the next
// fits too. None when no font can be made.
static plat::Font FitFont(plat::Surface surface, const char* text, int room, const char* face) {
    plat::TextMetric metric = {0, 0};
    plat::GetTextMetricsA(surface, &metric);
    const int width = TextWidth(surface, text);
    int height = width > 0 ? static_cast<int>(int64_t(metric.tmHeight) * room / width) : 1;
    if (height >= metric.tmHeight) height = metric.tmHeight - 1;
    if (height < 1) height = 1;
    int fitted = 0;
    plat::Font best = nullptr;
    for (;; height--) {
        best = MakeFont(surface, face, height, text, &fitted);
        if (best == nullptr) return nullptr;
        if (fitted <= room || height == 1) break;
        plat::DeleteObject(best);
    }
    while (fitted <= room && height + 1 < metric.tmHeight) {
        plat::Font larger = MakeFont(surface, face, height + 1, text, &fitted);
        if (larger == nullptr) break;
        if (fitted > room) {
            plat::DeleteObject(larger);
            break;
        }
        plat::DeleteObject(best);
        best = larger;
        height++;
    }
    return best;
}

// FittedFont made anew: fitted to text in room, for the surface's own font
// of cell height ownHeight and its face.
static void RefitStatusLineFont(plat::Surface surface, const char* text, int room, int ownHeight,
                                const char* face) {
    ReleaseStatusLineFont();
    FittedFont = FitFont(surface, text, room, face);
    FittedFontWidth = FittedFont ? WidthIn(surface, FittedFont, text) : 0;
    FittedFontRoom = room;
    FittedFontOwnHeight = ownHeight;
    std::snprintf(FittedFontFace, sizeof FittedFontFace, "%s", face);
}

// DrawStatusLine - the status line above the map.
//
// Given:
//    surface  the window's device context
//    now      a local clock reading
//    map      the map's rectangle
//
// Notes:
//    1. Green on black, opaque, centred on the map in the band of LineHeight
//       pixels whose bottom is the map's top. Nothing in a preview.
//    2. The zone's names are those of TimeZoneRecord, which the local
//       reading (CaptureClock) filled for its own moment.
//    3. The whole line stays inside the client area of SaverWindow: a line
//       wider than the client area is drawn in the largest smaller font of
//       the same face in which the widest line of the year fits, and a line
//       centred past an edge is shifted in.
void DrawStatusLine(plat::Surface surface, const std::tm* now, const plat::Rect* map) {
    if (plat::PreviewMode) return;

    // The names of the reading's moment: CaptureClock filled the record
    // with the clock. A zone that changes its standard offset (or its
    // names) does so between window creation and a frame.
    TakeZoneNames();
    char text[StatusTextSize];
    BuildStatusText(now, text, sizeof text);

    plat::Rect client = {0, 0, 0, 0};
    plat::GetClientRect(plat::SaverWindow, &client);
    const int room = client.right - client.left;
    int width = TextWidth(surface, text);
    plat::Font font = nullptr;
    if (room > 0 && width > room) {
        char face[plat::LF_FACESIZE] = "";
        plat::GetTextFaceA(surface, sizeof face, face);
        plat::TextMetric own = {0, 0};
        plat::GetTextMetricsA(surface, &own);
        if (FittedFont == nullptr || FittedFontRoom != room || FittedFontOwnHeight != own.tmHeight ||
            std::strcmp(FittedFontFace, face) != 0) {
            char widest[80];
            WidestStatusText(surface, now, widest, sizeof widest);
            RefitStatusLineFont(surface, widest, room, own.tmHeight, face);
        }
        if (FittedFont) {
            // A line wider than foreseen: the font fitted to it (once; where
            // nothing fits, the smallest is kept).
            const int fitted = WidthIn(surface, FittedFont, text);
            if (fitted > room && fitted > FittedFontWidth)
                RefitStatusLineFont(surface, text, room, own.tmHeight, face);
        }
        font = FittedFont;
    }
    plat::Font previous = font ? plat::SelectObject(surface, font) : nullptr;
    if (font) width = TextWidth(surface, text);

    // Centred on the map as DT_CENTER centres it, then shifted into the
    // client area, its left edge first.
    int left = map->left + (map->right - map->left - width) / 2;
    if (room > 0) {
        if (left > client.right - width) left = client.right - width;
        if (left < client.left) left = client.left;
    }
    plat::Rect band = {left, map->top - LineHeight, left + width, map->top};
    plat::SetBkMode(surface, plat::OPAQUE);
    plat::SetBkColor(surface, 0);
    plat::SetTextColor(surface, plat::Rgb(0, 255, 0));
    plat::DrawTextA(surface, text, -1, &band,
                    plat::DT_NOCLIP | plat::DT_SINGLELINE | plat::DT_BOTTOM | plat::DT_CENTER);
    if (font) plat::SelectObject(surface, previous);
}

// ResetStatusLineState - tests only: the state at process start, the smaller
// font released.
void ResetStatusLineState() {
    ReleaseStatusLineFont();
    LocaleSettings = {};
    std::memset(ZoneNames, 0, sizeof ZoneNames);
    std::memset(TextSlots, 0, sizeof TextSlots);
    NextTextSlot = 0;
}
