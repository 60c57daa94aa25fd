// status_line.h - the line above the map: local time, zone name, weekday and
// date, in the user's regional format.
#ifndef TERRALUME_DISPLAY_STATUS_LINE_H
#define TERRALUME_DISPLAY_STATUS_LINE_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/platform.h"

// The bytes of one character in the widest code page of the "A" calls
// (UTF-8); each text field holds its characters in any of them.
constexpr int MaxCharacterBytes = 4;

// The regional settings, read once at window creation.
struct LocaleSettingsRecord {
    int dateOrder;            // iDate: 1 day-month-year, 2 year-month-day, else month-day-year
    int clock;                // iTime: 1 24-hour clock, else 12-hour
    char dateSeparator[1 * MaxCharacterBytes + 1];  // sDate, at most 1 character
    char timeSeparator[1 * MaxCharacterBytes + 1];  // sTime, at most 1 character
    char suffixes[2][4 * MaxCharacterBytes + 1];    // s1159 and s2359, at most 4 characters each
};

extern LocaleSettingsRecord LocaleSettings;
extern char ZoneNames[2][128];  // standard and daylight-saving names, single-byte

constexpr int TextSlotCount = 10;
constexpr int TextSlotSize = 80;

// The status text: at most 73 characters, of up to MaxCharacterBytes each.
constexpr int StatusTextSize = 80 * MaxCharacterBytes;

// A zone name of 16-bit code units as single bytes.
void ConvertZoneName(const uint16_t* units, size_t count, char* out, size_t size);

// Reads the zone names from the module's time-zone record.
void ReadTimeZoneNames();

// Reads the six regional values, each with its default when absent.
void ReadLocaleSettings();

// Loads a string-table entry into the next of ten rotating slots.
const char* LoadTextSlot(unsigned id);

// The clock time in the regional format.
void FormatClockTime(int hour, int minute, int second, char* out, size_t size);

// The clock time to the minute in the regional format (the city labels').
void FormatClockMinutes(int hour, int minute, char* out, size_t size);

// The weekday name and the date in the regional format.
void FormatCalendarDate(int day, int month, int year, int weekday, char* out, size_t size);

// The status text for a local clock reading.
void BuildStatusText(const std::tm* now, char* out, size_t size);

// Draws the status line for a local clock reading in the band directly above map.
void DrawStatusLine(plat::Surface surface, const std::tm* now, const plat::Rect* map);

// Releases the smaller font of a line too wide for its window.
void ReleaseStatusLineFont();

// Tests only: back to the state at process start, releasing the smaller font.
void ResetStatusLineState();

#endif
