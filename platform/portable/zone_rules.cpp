// zone_rules.cpp - a zone's rules from a compiled zone file or from the
// generated table, and the kind of local time they give at an instant.
//
// The compiled format (TZif) is read as the tz database's tzfile(5) lays it
// out: a 44-byte header of six big-endian counts, the transition times, the
// kind of each, the kinds (offset, daylight flag, abbreviation index), the
// abbreviations, then leap-second and indicator records that are skipped.
// A version 2+ file repeats all of it with 64-bit times and ends with the
// POSIX TZ rule for instants after the last transition, between newlines.
#include "platform/portable/zone_rules.h"

#include <algorithm>
#include <cstring>

namespace zones {

namespace {

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int64_t Big64(const uint8_t* p) {
    return int64_t(uint64_t(Big32(p)) << 32 | uint64_t(Big32(p + 4)));
}

// The six counts of a TZif header.
struct Header {
    uint32_t isUt, isStd, leap, times, kinds, chars;
};

bool ReadHeader(const uint8_t* bytes, size_t size, size_t at, Header* header, char* version) {
    if (size < at || size - at < 44 || std::memcmp(bytes + at, "TZif", 4) != 0) return false;
    *version = char(bytes[at + 4]);
    const uint8_t* c = bytes + at + 20;
    *header = {Big32(c), Big32(c + 4), Big32(c + 8), Big32(c + 12), Big32(c + 16), Big32(c + 20)};
    // The limits keep every size below in range; no real zone comes near them.
    return header->times < 100000 && header->kinds >= 1 && header->kinds <= 256 &&
           header->chars < 10000 && header->leap < 10000 && header->isUt <= header->kinds &&
           header->isStd <= header->kinds;
}

// The bytes of a data block of a header, with times of timeBytes each.
size_t BlockSize(const Header& h, size_t timeBytes) {
    return h.times * timeBytes + h.times + h.kinds * 6 + h.chars + h.leap * (timeBytes + 4) +
           h.isStd + h.isUt;
}

bool ReadBlock(const uint8_t* p, const Header& h, size_t timeBytes, ZoneRules* rules) {
    rules->times.resize(h.times);
    rules->kindAt.resize(h.times);
    for (uint32_t i = 0; i < h.times; i++) {
        rules->times[i] = timeBytes == 8 ? Big64(p + i * 8) : int64_t(int32_t(Big32(p + i * 4)));
        if (i > 0 && rules->times[i] <= rules->times[i - 1]) return false;
    }
    p += h.times * timeBytes;
    for (uint32_t i = 0; i < h.times; i++) {
        if (p[i] >= h.kinds) return false;
        rules->kindAt[i] = p[i];
    }
    p += h.times;
    const uint8_t* chars = p + h.kinds * 6;
    rules->kinds.resize(h.kinds);
    for (uint32_t i = 0; i < h.kinds; i++) {
        const uint8_t* k = p + i * 6;
        const int32_t offset = int32_t(Big32(k));
        if (offset < -25 * 3600 || offset > 26 * 3600 || k[5] >= h.chars || k[4] > 1) return false;
        ZoneKind& kind = rules->kinds[i];
        kind.offset = offset;
        kind.daylight = k[4] != 0;
        const char* name = reinterpret_cast<const char*>(chars + k[5]);
        kind.abbreviation.assign(name, strnlen(name, h.chars - k[5]));
    }
    // Before the first transition: kind 0, as zic writes every file.
    rules->initialKind = 0;
    return true;
}

// ---------------------------------------------------------------------------
// POSIX TZ rules.

// A zone name: three or more letters, or anything but '>' between < and >.
bool ParseName(const char*& p, std::string* name) {
    const char* start = p;
    if (*p == '<') {
        start = ++p;
        while (*p && *p != '>') p++;
        if (*p != '>' || p - start < 1) return false;
        name->assign(start, size_t(p - start));
        p++;
        return true;
    }
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) p++;
    if (p - start < 3) return false;
    name->assign(start, size_t(p - start));
    return true;
}

// [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
bool ParseClock(const char*& p, int maxHours, int32_t* seconds) {
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (*p != ':') break;
            p++;
        }
        if (*p < '0' || *p > '9') return false;
        int value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 3) value = value * 10 + (*p++ - '0'), digits++;
        parts[i] = value;
    }
    if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) return false;
    *seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool ParseNumber(const char*& p, int low, int high, int* value) {
    if (*p < '0' || *p > '9') return false;
    int v = 0;
    while (*p >= '0' && *p <= '9' && v <= high) v = v * 10 + (*p++ - '0');
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

// One change of a rule: Jn, n or Mm.w.d, and its local time.
struct Change {
    char form = 'M';  // 'J' (1-365, no 29 February), 'D' (0-365), 'M'
    int day = 0, week = 0, month = 0;
    int32_t time = 7200;
};

bool ParseChange(const char*& p, Change* change) {
    if (*p == 'J') {
        p++;
        change->form = 'J';
        if (!ParseNumber(p, 1, 365, &change->day)) return false;
    } else if (*p == 'M') {
        p++;
        change->form = 'M';
        if (!ParseNumber(p, 1, 12, &change->month) || *p++ != '.' ||
            !ParseNumber(p, 1, 5, &change->week) || *p++ != '.' ||
            !ParseNumber(p, 0, 6, &change->day)) {
            return false;
        }
    } else {
        change->form = 'D';
        if (!ParseNumber(p, 0, 365, &change->day)) return false;
    }
    change->time = 7200;
    if (*p == '/') {
        p++;
        if (!ParseClock(p, 167, &change->time)) return false;
    }
    return true;
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t YearOfDay(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return yoe + era * 400 + (m <= 2);
}

// The day (from 1970-01-01) a change falls on in a year.
int64_t ChangeDay(const Change& c, int64_t year) {
    const int64_t first = DaysFromCivil(year, 1, 1);
    if (c.form == 'J') return first + c.day - 1 + (LeapYear(year) && c.day >= 60 ? 1 : 0);
    if (c.form == 'D') return first + c.day;
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t monthStart = DaysFromCivil(year, c.month, 1);
    const int weekday = int(((monthStart % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    int64_t day = monthStart + (c.day - weekday + 7) % 7 + 7 * (c.week - 1);
    const int length = monthDays[c.month - 1] + (c.month == 2 && LeapYear(year) ? 1 : 0);
    while (day >= monthStart + length) day -= 7;
    return day;
}

}  // namespace

bool ValidZoneName(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > 64 || name[0] == '/' || name[length - 1] == '/') return false;
    const char* part = name;
    for (const char* p = name;; p++) {
        if (*p == '/' || *p == '\0') {
            const size_t n = size_t(p - part);
            if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.')) return false;
            if (*p == '\0') return true;
            part = p + 1;
            continue;
        }
        const char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '+' || c == '.')) {
            return false;
        }
    }
}

bool ParseZoneFile(const uint8_t* bytes, size_t size, ZoneRules* rules) {
    if (bytes == nullptr || rules == nullptr) return false;
    *rules = ZoneRules{};
    Header first;
    char version = 0;
    if (!ReadHeader(bytes, size, 0, &first, &version)) return false;
    const size_t firstSize = BlockSize(first, 4);
    if (size - 44 < firstSize) return false;
    if (version == '\0') return ReadBlock(bytes + 44, first, 4, rules);

    const size_t second = 44 + firstSize;
    Header h;
    char version2 = 0;
    if (!ReadHeader(bytes, size, second, &h, &version2)) return false;
    const size_t blockSize = BlockSize(h, 8);
    if (size - second - 44 < blockSize) return false;
    if (!ReadBlock(bytes + second + 44, h, 8, rules)) return false;
    // The footer: "\n" rule "\n".
    size_t at = second + 44 + blockSize;
    if (at < size && bytes[at] == '\n') {
        const uint8_t* end =
            static_cast<const uint8_t*>(std::memchr(bytes + at + 1, '\n', size - at - 1));
        if (end == nullptr) return false;
        rules->rule.assign(reinterpret_cast<const char*>(bytes + at + 1), size_t(end - bytes - at - 1));
        ZoneKind probe;
        if (!rules->rule.empty() && !EvaluatePosixRule(rules->rule, 0, &probe)) return false;
    }
    return true;
}

bool EvaluatePosixRule(const std::string& rule, int64_t unixSeconds, ZoneKind* kind) {
    const char* p = rule.c_str();
    std::string standardName, daylightName;
    int32_t standardWest = 0;
    if (!ParseName(p, &standardName) || !ParseClock(p, 24, &standardWest)) return false;
    const int32_t standardEast = -standardWest;
    if (*p == '\0') {
        *kind = {standardEast, false, standardName};
        return true;
    }
    if (!ParseName(p, &daylightName)) return false;
    int32_t daylightEast = standardEast + 3600;
    if (*p != ',' && *p != '\0') {
        int32_t west = 0;
        if (!ParseClock(p, 24, &west)) return false;
        daylightEast = -west;
    }
    // Without changes POSIX leaves them to the system; the tz database's
    // own default is the United States' rules.
    Change start, end;
    if (*p == '\0') {
        const char* us = "M3.2.0,M11.1.0";
        if (!ParseChange(us, &start) || *us++ != ',' || !ParseChange(us, &end)) return false;
    } else {
        if (*p++ != ',' || !ParseChange(p, &start) || *p++ != ',' || !ParseChange(p, &end) ||
            *p != '\0') {
            return false;
        }
    }
    const int64_t localDay = (unixSeconds + standardEast) >= 0
                                 ? (unixSeconds + standardEast) / 86400
                                 : -((-(unixSeconds + standardEast) + 86399) / 86400);
    const int64_t year = YearOfDay(localDay);
    bool daylight = false;
    // The year before and after count as well: a change at a late hour can
    // fall in the next year in UTC.
    for (int64_t y = year - 1; y <= year + 1; y++) {
        const int64_t on = ChangeDay(start, y) * 86400 + start.time - standardEast;
        const int64_t off = ChangeDay(end, y) * 86400 + end.time - daylightEast;
        if (on < off) {
            if (unixSeconds >= on && unixSeconds < off) daylight = true;
        } else if (y == year) {
            // Southern rules: daylight time spans the turn of the year.
            if (unixSeconds < off || unixSeconds >= on) daylight = true;
        }
    }
    *kind = daylight ? ZoneKind{daylightEast, true, daylightName}
                     : ZoneKind{standardEast, false, standardName};
    return true;
}

bool KindAtInstant(const ZoneRules& rules, int64_t unixSeconds, ZoneKind* kind) {
    if (rules.kinds.empty()) return false;
    if (rules.times.empty() || unixSeconds < rules.times.front()) {
        if (rules.times.empty() && !rules.rule.empty()) return EvaluatePosixRule(rules.rule, unixSeconds, kind);
        *kind = rules.kinds[size_t(rules.initialKind) < rules.kinds.size() ? size_t(rules.initialKind) : 0];
        return true;
    }
    if (unixSeconds >= rules.times.back() && !rules.rule.empty()) {
        return EvaluatePosixRule(rules.rule, unixSeconds, kind);
    }
    const size_t i = size_t(std::upper_bound(rules.times.begin(), rules.times.end(), unixSeconds) -
                            rules.times.begin()) - 1;
    *kind = rules.kinds[rules.kindAt[i]];
    return true;
}

}  // namespace zones
