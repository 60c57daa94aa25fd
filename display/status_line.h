// status_line.h - the line above the map: local time, zone name, weekday and
// date, in the user's regional format.
#ifndef TERRALUME_DISPLAY_STATUS_LINE_H
#define TERRALUME_DISPLAY_STATUS_LINE_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

// The regional settings, read once at window creation.
struct LocaleSettingsRecord {
    int dateOrder;            // iDate: 1 day-month-year, 2 year-month-day, else month-day-year
    int clock;                // iTime: 1 24-hour clock, else 12-hour
    char dateSeparator[2];    // sDate, at most 1 character
    char timeSeparator[2];    // sTime, at most 1 character
    char suffixes[2][5];      // s1159 and s2359, at most 4 characters each
};

extern LocaleSettingsRecord LocaleSettings;
extern char ZoneNames[2][128];  // standard and daylight-saving names, single-byte

constexpr int TextSlotCount = 10;
constexpr int TextSlotSize = 80;

// A zone name of 16-bit code units (at most count, 0-terminated or not) as
// single bytes into out (size bytes, always terminated): units 0..255 keep
// their values, and the name ends before the first unit above 255.
void ConvertZoneName(const uint16_t* units, size_t count, char* out, size_t size);

// Zone names from the module's time-zone record.
void ReadTimeZoneNames();

// The six regional values, each with its default when absent.
void ReadLocaleSettings();

// Loads string-table entry id into the next of ten rotating slots and returns
// that slot; valid until ten further loads.
const char* LoadTextSlot(unsigned id);

// The clock time (hour 0-23) in the regional format; never more than size bytes.
void FormatClockTime(int hour, int minute, int second, char* out, size_t size);

// Weekday name and date (month 1-12, full year, weekday 0 = Sunday) in the
// regional format; never more than size bytes.
void FormatCalendarDate(int day, int month, int year, int weekday, char* out, size_t size);

// The status text for the local reading now: three blanks, clock time, zone
// name in effect, date, three blanks; never more than size bytes.
void BuildStatusText(const std::tm* now, char* out, size_t size);

// Draws the line for the local reading now in the band directly above map.
void DrawStatusLine(plat::Surface surface, const std::tm* now, const plat::Rect* map);

// Tests only: back to the state at process start.
void ResetStatusLineState();

#endif
