// zone_rules.h - the rules of one zone of the tz database, and the local
// time kind they give at an instant: from a compiled zone file (TZif, read
// by the portable backend from the system's zoneinfo folder) or from the
// table the generator makes from tzdata (the Windows backend where the
// system has no zone rules of its own). Both go through the same evaluator,
// so both homes give the same answer from the same rules.
//
// Plain data and free functions, no platform calls: built into both backends.
#ifndef TERRALUME_PLATFORM_PORTABLE_ZONE_RULES_H
#define TERRALUME_PLATFORM_PORTABLE_ZONE_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zones {

// One kind of local time: its offset, whether it is daylight-saving time,
// and its abbreviation ("CEST", "-03").
struct ZoneKind {
    int32_t offset = 0;  // seconds east of UTC
    bool daylight = false;
    std::string abbreviation;
};

// A zone's rules: the kinds, the transitions to them (Unix seconds, rising),
// the kind in effect before the first, and the POSIX TZ rule in effect after
// the last (empty: the last kind stays).
struct ZoneRules {
    std::vector<ZoneKind> kinds;
    std::vector<int64_t> times;
    std::vector<uint8_t> kindAt;  // one per transition, an index into kinds
    int initialKind = 0;
    std::string rule;
};

// Whether a name can be a tz database zone's, and so a path below the zone
// folder: at most 64 bytes of letters, digits and "_-+.", in parts joined
// by single slashes, none of them "." or "..".
bool ValidZoneName(const char* name);

// Reads a compiled zone file's bytes (TZif version 2 or later: its 64-bit
// part and footer; version 1: its 32-bit part). False for anything damaged.
bool ParseZoneFile(const uint8_t* bytes, size_t size, ZoneRules* rules);

// The kind a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3", "<-03>3") gives at
// an instant. False when the rule is malformed.
bool EvaluatePosixRule(const std::string& rule, int64_t unixSeconds, ZoneKind* kind);

// The kind in effect at an instant: the transitions, then the rule after the
// last. False when the rules give nothing (no kinds, a bad rule).
bool KindAtInstant(const ZoneRules& rules, int64_t unixSeconds, ZoneKind* kind);

// The generated table of rules (resources/zone_rules.inc): one zone's rules
// by its name, false when the table has no such zone.
bool TableZoneRules(const char* name, ZoneRules* rules);

// The zones the table holds, for the tests.
int TableZoneCount();
const char* TableZoneName(int index);

}  // namespace zones

#endif
