// Local times of every built-in city read from the system's zone files
// against the C library's own reading of the same zone (localtime_r with
// TZ set to it, one zone at a time in this one thread): at every change of
// offset from 1970 to 2037 a second before and at it, and at a table of
// instants; and the rules the Windows home carries against the files, so
// both homes give the same times. A compiled zone file and a POSIX rule
// that are damaged are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mapdata/cities.h"
#include "platform/platform.h"
#include "platform/portable/zone_rules.h"

namespace {

// TZ set for the test's span and restored after.
class ZoneEnvironment {
public:
    ZoneEnvironment() {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_) saved_ = tz;
    }
    ~ZoneEnvironment() {
        if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    void Use(const std::string& zone) {
        setenv("TZ", (":" + zone).c_str(), 1);
        tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};

std::set<std::string> CityZones() {
    std::set<std::string> zones;
    for (int i = 0; i < BuiltInCityCount(); i++) zones.insert(BuiltInCity(i).zone);
    return zones;
}

std::string Folder() {
    const char* folder = std::getenv("TZDIR");
    return folder != nullptr && folder[0] == '/' ? folder : "/usr/share/zoneinfo";
}

bool ReadRules(const std::string& zone, zones::ZoneRules* rules) {
    std::ifstream in(Folder() + "/" + zone, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
}

// Instants every zone is compared at besides its changes: solstices,
// equinoxes and turns of the year, 1970 to 2037, and a few after.
std::vector<int64_t> TableInstants() {
    std::vector<int64_t> t;
    for (int64_t s = 0; s < 2145916800; s += 86400 * 91 + 3607) t.push_back(s);
    for (int64_t s : {2145916800LL, 2177452800LL, 2524608000LL, 3000000000LL, 4102444800LL}) t.push_back(s);
    return t;
}

TEST(ZoneFilesTest, EveryCityAgreesWithTheCLibrary) {
    ZoneEnvironment environment;
    const std::vector<int64_t> table = TableInstants();
    int compared = 0;
    for (const std::string& zone : CityZones()) {
        zones::ZoneRules rules;
        ASSERT_TRUE(ReadRules(zone, &rules)) << zone;
        std::vector<int64_t> instants = table;
        for (int64_t change : rules.times) {
            if (change < 0 || change >= 2145916800) continue;
            instants.push_back(change - 1);
            instants.push_back(change);
        }
        environment.Use(zone);
        for (int64_t t : instants) {
            const time_t when = time_t(t);
            std::tm local{};
            ASSERT_NE(localtime_r(&when, &local), nullptr);
            plat::ZoneTimeInfo info;
            ASSERT_TRUE(plat::GetZoneTimeInformation(zone.c_str(), t, &info)) << zone;
            const std::string where = zone + " at " + std::to_string(t);
            ASSERT_EQ(info.offsetSeconds, local.tm_gmtoff) << where;
            ASSERT_EQ(info.daylight, local.tm_isdst > 0 ? 1 : 0) << where;
            ASSERT_STREQ(info.abbreviation, local.tm_zone) << where;
            compared++;
        }
    }
    EXPECT_GT(compared, 10000);
}

TEST(ZoneFilesTest, CarriedRulesAgreeWithTheFiles) {
    ASSERT_EQ(size_t(zones::TableZoneCount()), CityZones().size());
    const std::vector<int64_t> table = TableInstants();
    for (int z = 0; z < zones::TableZoneCount(); z++) {
        const std::string zone = zones::TableZoneName(z);
        zones::ZoneRules file, carried;
        ASSERT_TRUE(ReadRules(zone, &file)) << zone;
        ASSERT_TRUE(zones::TableZoneRules(zone.c_str(), &carried)) << zone;
        std::vector<int64_t> instants = table;
        for (int64_t change : file.times) {
            if (change <= 0 || change >= 2145916800) continue;
            instants.push_back(change - 1);
            instants.push_back(change);
        }
        // After 2037 only where the file's changes end before it: beyond,
        // the carried rules give the POSIX rule, which some files' listed
        // changes (to 2087 in Gaza) only approximate.
        const bool ruleAfter2037 = file.times.empty() || file.times.back() < 2145916800;
        for (int64_t t : instants) {
            if (t >= 2145916800 && !ruleAfter2037) continue;
            zones::ZoneKind a, b;
            ASSERT_TRUE(zones::KindAtInstant(file, t, &a)) << zone;
            ASSERT_TRUE(zones::KindAtInstant(carried, t, &b)) << zone;
            const std::string where = zone + " at " + std::to_string(t);
            ASSERT_EQ(a.offset, b.offset) << where;
            ASSERT_EQ(a.daylight, b.daylight) << where;
            ASSERT_EQ(a.abbreviation, b.abbreviation) << where;
        }
    }
}

struct RuleCase {
    const char* rule;
    int64_t t;
    int32_t offset;  // seconds east
    bool daylight;
    const char* abbreviation;  // null: the rule is refused
};

TEST(ZoneFilesTest, PosixRules) {
    const RuleCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1806195599, 3600, false, "CET"},   // 2027-03-28 00:59:59 UTC
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1806195600, 7200, true, "CEST"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1830268800, 39600, true, "AEDT"},  // 2028-01-01
        {"<-03>3", 0, -10800, false, "-03"},
        {"<+0545>-5:45", 0, 20700, false, "+0545"},
        {"EST5EDT", 1815000000, -14400, true, "EDT"},  // the United States' rules by default
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1830268800, 39600, true, "+11"},
        {"XXX-1YYY,J60/2,J300", 1814000000, 7200, true, "YYY"},
        {"XXX-1YYY,59,300/-1", 1814000000, 7200, true, "YYY"},
        {"", 0, 0, false, nullptr},
        {"AB-1", 0, 0, false, nullptr},
        {"CET-1CEST,M13.5.0,M10.5.0", 0, 0, false, nullptr},
        {"CET-1CEST,M3.5.0", 0, 0, false, nullptr},
        {"CET-99", 0, 0, false, nullptr},
        {"<CET-1", 0, 0, false, nullptr},
        {"CET-1CEST,M3.5.0,M10.5.0/200", 0, 0, false, nullptr},
    };
    for (const RuleCase& c : cases) {
        zones::ZoneKind kind;
        const bool ok = zones::EvaluatePosixRule(c.rule, c.t, &kind);
        if (c.abbreviation == nullptr) {
            EXPECT_FALSE(ok) << c.rule;
            continue;
        }
        ASSERT_TRUE(ok) << c.rule;
        EXPECT_EQ(kind.offset, c.offset) << c.rule;
        EXPECT_EQ(kind.daylight, c.daylight) << c.rule;
        EXPECT_EQ(kind.abbreviation, c.abbreviation) << c.rule;
    }
}

TEST(ZoneFilesTest, DamagedFilesAreRefused) {
    std::ifstream in(Folder() + "/Europe/Berlin", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 100u);
    zones::ZoneRules rules;
    ASSERT_TRUE(zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), &rules));
    // Every cut short of the whole, and a few bytes spoilt, is refused or
    // read without reading past the end (the sanitisers watch).
    for (size_t n = 0; n < whole.size(); n += 7) {
        const std::string cut = whole.substr(0, n);
        std::vector<uint8_t> copy(cut.begin(), cut.end());
        zones::ZoneRules r;
        zones::ParseZoneFile(copy.data(), copy.size(), &r);
    }
    std::string spoilt = whole;
    spoilt[0] = 'X';
    EXPECT_FALSE(zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(spoilt.data()), spoilt.size(), &rules));
    spoilt = whole;
    spoilt[spoilt.size() - 3] = '!';  // the footer's rule
    EXPECT_FALSE(zones::ParseZoneFile(reinterpret_cast<const uint8_t*>(spoilt.data()), spoilt.size(), &rules));
    EXPECT_FALSE(zones::ParseZoneFile(nullptr, 0, &rules));
}

}  // namespace
