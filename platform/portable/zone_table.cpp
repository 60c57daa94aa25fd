// zone_table.cpp - the zone rules the generator made from tzdata
// (resources/zone_rules.inc): transitions from 1970 to 2037 and the POSIX
// rule after them, for the homes whose system has no zone rules to read.
#include <cstring>

#include "platform/portable/zone_rules.h"

namespace zones {

namespace {

struct TableKind {
    int32_t offset;
    uint8_t daylight;
    const char* abbreviation;
};

struct TableZone {
    const char* name;
    const char* rule;
    uint16_t firstKind, kindCount;
    uint32_t firstTime, timeCount;
    uint8_t initialKind;
};

#include "resources/zone_rules.inc"

}  // namespace

bool TableZoneRules(const char* name, ZoneRules* rules) {
    if (name == nullptr || rules == nullptr) return false;
    for (const TableZone& zone : TableZones) {
        if (std::strcmp(zone.name, name) != 0) continue;
        *rules = ZoneRules{};
        for (int i = 0; i < zone.kindCount; i++) {
            const TableKind& k = TableKinds[zone.firstKind + i];
            rules->kinds.push_back({k.offset, k.daylight != 0, k.abbreviation});
        }
        for (uint32_t i = 0; i < zone.timeCount; i++) {
            rules->times.push_back(TableTimes[zone.firstTime + i]);
            rules->kindAt.push_back(TableTimeKinds[zone.firstTime + i]);
        }
        rules->initialKind = zone.initialKind;
        rules->rule = zone.rule;
        return true;
    }
    return false;
}

int TableZoneCount() { return int(sizeof TableZones / sizeof TableZones[0]); }

const char* TableZoneName(int index) {
    return index >= 0 && index < TableZoneCount() ? TableZones[index].name : nullptr;
}

}  // namespace zones
