// zone_file_fuzzer.cpp - a compiled zone file (TZif) of any bytes read the
// way the portable backend reads one from the zoneinfo folder, then asked
// for the kind of time at instants before, between and after its changes;
// and the same bytes as a POSIX TZ rule.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/portable/zone_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zones::ZoneRules rules;
    if (zones::ParseZoneFile(data, size, &rules)) {
        zones::ZoneKind kind;
        for (int64_t t : {int64_t(-4000000000), int64_t(0), int64_t(1800000000), int64_t(4102444800)}) {
            zones::KindAtInstant(rules, t, &kind);
        }
        for (int64_t t : rules.times) {
            zones::KindAtInstant(rules, t - 1, &kind);
            zones::KindAtInstant(rules, t, &kind);
        }
    }
    const std::string rule(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    zones::ZoneKind kind;
    zones::EvaluatePosixRule(rule.c_str(), 1800000000, &kind);
    zones::EvaluatePosixRule(rule.c_str(), -1, &kind);
    return 0;
}
