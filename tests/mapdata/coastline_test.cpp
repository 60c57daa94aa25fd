// coastline_test.cpp - the coastline byte code: every command on a small
// stream, bounded reading of truncated and damaged streams, and the facts of
// the committed MapData resource.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "mapdata/coastline_vectors.h"
#include "platform/platform.h"

namespace {

struct Segment {
    int x0, y0, x1, y1;
    bool operator==(const Segment&) const = default;
};

std::vector<Segment> Received;

void Collect(int x0, int y0, int x1, int y1) { Received.push_back({x0, y0, x1, y1}); }

std::vector<Segment> Decode(const std::vector<uint8_t>& bytes, int w, int h, size_t* decoded = nullptr) {
    Received.clear();
    size_t n = DecodeVectorStream(bytes.data(), bytes.size(), w, h, Collect);
    if (decoded) *decoded = n;
    return Received;
}

// Bytes placed so that the last one is the last byte before an inaccessible
// page: any read past the end faults.
struct GuardedBytes {
    uint8_t* mapping = nullptr;
    size_t mapped = 0;
    const uint8_t* data = nullptr;

    explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_t pages = (bytes.size() + page - 1) / page + 1;
        mapped = pages * page;
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        mapping = static_cast<uint8_t*>(m);
        uint8_t* guard = mapping + (pages - 1) * page;
        mprotect(guard, page, PROT_NONE);
        uint8_t* start = guard - bytes.size();
        if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
        data = start;
    }
    ~GuardedBytes() {
        if (mapping) munmap(mapping, mapped);
    }
};

// A stream with every command, as (bytes, end offset of each command).
// The first commands are those at the start of a real coastline: an absolute
// move to (1246, 540), a single step north, a short step (+1, -2), a single
// step north-east, a short step (+1, -2), a double step north then north-east.
const std::vector<uint8_t> HandMade = {
    0x00, 0x19,                    // length 25
    0xC0, 0x04, 0xDE, 0x02, 0x1C,  // absolute move to (1246, 540)
    0x88,                          // step 1 (north)
    0x6A,                          // short step (+1, -2)
    0x90,                          // step 2 (north-east)
    0x6A,                          // short step (+1, -2)
    0x0A,                          // double step 1 then 2
    0xC4,                          // nothing
    0xC1, 0x07, 0xFF, 0x03, 0xFF,  // absolute draw to (2047, 1023)
    0xC3, 0x7F, 0x81,              // relative move (-1, +1): (2046, 1024)
    0xC2, 0x80, 0x7E,              // relative draw (0, -2): (2046, 1022)
    0x73,                          // short step (+2, -1): (2048, 1021)
    0x3E,                          // double step 7 (south-east) then 6 (south)
    0xFF,                          // nothing
};
const std::vector<size_t> HandMadeEnds = {7, 8, 9, 10, 11, 12, 13, 18, 21, 24, 25, 26, 27};
// Segments emitted up to each of those ends.
const std::vector<size_t> HandMadeSegmentsAt = {0, 1, 2, 3, 4, 6, 6, 7, 7, 8, 9, 11, 11};

TEST(CoastlineVectors, HandMadeStreamAtGridSize) {
    size_t decoded = 0;
    std::vector<Segment> s = Decode(HandMade, 2048, 1024, &decoded);
    std::vector<Segment> expected = {
        {1246, 540, 1246, 539}, {1246, 539, 1247, 537}, {1247, 537, 1248, 536},
        {1248, 536, 1249, 534}, {1249, 534, 1249, 533}, {1249, 533, 1250, 532},
        {1250, 532, 2047, 1023}, {2046, 1024, 2046, 1022}, {2046, 1022, 2048, 1021},
        {2048, 1021, 2049, 1022}, {2049, 1022, 2049, 1023},
    };
    EXPECT_EQ(s, expected);
    EXPECT_EQ(decoded, HandMade.size());

    // The commands carried out, by kind; a stream cut inside the absolute
    // draw counts only those before it.
    VectorCommandCounts counts;
    DecodeVectorStream(HandMade.data(), HandMade.size(), 2048, 1024, Collect, &counts);
    EXPECT_EQ(counts.absoluteMoves, 1);
    EXPECT_EQ(counts.absoluteDraws, 1);
    EXPECT_EQ(counts.relativeMoves, 1);
    EXPECT_EQ(counts.relativeDraws, 1);
    EXPECT_EQ(counts.singleSteps, 2);
    EXPECT_EQ(counts.shortSteps, 3);
    EXPECT_EQ(counts.doubleSteps, 2);
    EXPECT_EQ(counts.empty, 2);
    DecodeVectorStream(HandMade.data(), 16, 2048, 1024, Collect, &counts);
    EXPECT_EQ(counts.absoluteDraws, 0);
    EXPECT_EQ(counts.doubleSteps, 1);
    EXPECT_EQ(counts.empty, 1);
}

TEST(CoastlineVectors, ScalingTruncatesAndKeepsZeroLengthSegments) {
    std::vector<Segment> s = Decode(HandMade, 512, 256);
    ASSERT_EQ(s.size(), 11u);
    // The second segment falls on one pixel and is emitted all the same.
    EXPECT_EQ(s[0], (Segment{311, 135, 311, 134}));
    EXPECT_EQ(s[1], (Segment{311, 134, 311, 134}));
    EXPECT_EQ(s[2], (Segment{311, 134, 312, 134}));
    // Grid (2047, 1023) at 512 by 256: 511.75 and 255.75 truncate to 511, 255.
    EXPECT_EQ(s[6], (Segment{312, 133, 511, 255}));

    // An odd target size: each end is X * w / 2048 and Y * h / 1024, truncated.
    s = Decode(HandMade, 301, 151);
    ASSERT_EQ(s.size(), 11u);
    EXPECT_EQ(s[0], (Segment{1246 * 301 / 2048, 540 * 151 / 1024, 1246 * 301 / 2048, 539 * 151 / 1024}));
    EXPECT_EQ(s[6].x1, 300);
    EXPECT_EQ(s[6].y1, 150);
}

// Every prefix of the hand-made stream, its length field left saying 25:
// decoding stops at the last whole command and reads nothing past the cut.
TEST(CoastlineVectors, TruncatedStreamsStopAtTheLastWholeCommand) {
    for (size_t size = 0; size <= HandMade.size(); ++size) {
        std::vector<uint8_t> prefix(HandMade.begin(), HandMade.begin() + size);
        GuardedBytes guarded(prefix);
        ASSERT_NE(guarded.data, nullptr);
        Received.clear();
        size_t decoded = DecodeVectorStream(guarded.data, size, 2048, 1024, Collect);
        size_t whole = size < 2 ? 0 : 2;
        size_t segments = 0;
        for (size_t k = 0; k < HandMadeEnds.size(); ++k) {
            if (HandMadeEnds[k] <= size) {
                whole = HandMadeEnds[k];
                segments = HandMadeSegmentsAt[k];
            }
        }
        EXPECT_EQ(decoded, whole) << "size " << size;
        EXPECT_EQ(Received.size(), segments) << "size " << size;
    }
}

// The length field, not the bytes at hand, ends a stream that has more bytes;
// a length that cuts a command short ends decoding before that command.
TEST(CoastlineVectors, LengthFieldBoundsTheStream) {
    struct Case {
        uint16_t length;
        size_t decoded;
        size_t segments;
    };
    const Case cases[] = {
        {0, 2, 0},        // empty stream
        {5, 7, 0},        // just the absolute move
        {4, 2, 0},        // the move cut short: nothing
        {10, 12, 6},      // up to the double step
        {19, 21, 7},      // through the relative move
        {14, 13, 6},      // absolute draw cut short after two operand bytes
        {18, 18, 7},      // relative move cut short after one operand byte
        {25, 27, 11},     // the whole stream
        {0xFFFF, 27, 11}, // a length past the resource: its own end rules
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = HandMade;
        bytes[0] = uint8_t(c.length >> 8);
        bytes[1] = uint8_t(c.length & 0xFF);
        GuardedBytes guarded(bytes);
        ASSERT_NE(guarded.data, nullptr);
        Received.clear();
        EXPECT_EQ(DecodeVectorStream(guarded.data, bytes.size(), 2048, 1024, Collect), c.decoded)
            << "length " << c.length;
        EXPECT_EQ(Received.size(), c.segments) << "length " << c.length;
    }
}

// Random bytes with the largest length field: decoding reads nothing past the
// last byte and stops only when the next command does not fit (fewer than
// five bytes left).
TEST(CoastlineVectors, GarbageStreamsStayInsideTheirBytes) {
    std::mt19937 random(20060621);
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4097), size_t(65537)}) {
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<uint8_t> bytes(size);
            for (uint8_t& b : bytes) b = uint8_t(random());
            if (size >= 2) bytes[0] = bytes[1] = 0xFF;
            // Extremes: all relative draws (the pen far off the grid) or all
            // 5-byte commands, so the last command is cut short.
            if (trial == 2) std::fill(bytes.begin() + std::min<size_t>(size, 2), bytes.end(), uint8_t(0xC2));
            if (trial == 3) std::fill(bytes.begin() + std::min<size_t>(size, 2), bytes.end(), uint8_t(0xC1));
            GuardedBytes guarded(bytes);
            ASSERT_NE(guarded.data, nullptr);
            Received.clear();
            size_t decoded = DecodeVectorStream(guarded.data, size, 1920, 1080, Collect);
            EXPECT_LE(decoded, size);
            EXPECT_GE(decoded + 4, std::max<size_t>(size, 2)) << "stopped early at " << decoded;
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The committed MapData resource: the figures resources/FIGURES.txt records
// for it.

struct ResourceBytes {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    plat::ResourceData data = nullptr;
    ResourceBytes() {
        plat::ResourceInfo info = plat::FindResourceA(plat::ModuleInstance, "MapData", "MAPVECTORS");
        if (info == nullptr) return;
        size = plat::SizeofResource(plat::ModuleInstance, info);
        data = plat::LoadResource(plat::ModuleInstance, info);
        bytes = static_cast<const uint8_t*>(plat::LockResource(data));
    }
    ~ResourceBytes() {
        if (data) plat::FreeResource(data);
    }
};

struct Extent {
    int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
};

Extent ExtentOf(const std::vector<Segment>& segments) {
    Extent e;
    for (const Segment& s : segments) {
        e.minX = std::min({e.minX, s.x0, s.x1});
        e.maxX = std::max({e.maxX, s.x0, s.x1});
        e.minY = std::min({e.minY, s.y0, s.y1});
        e.maxY = std::max({e.maxY, s.y0, s.y1});
    }
    return e;
}

TEST(CommittedMapData, LayoutAndCommandCounts) {
    ResourceBytes r;
    ASSERT_NE(r.bytes, nullptr);
    EXPECT_EQ(r.size, 28437u);
    EXPECT_EQ(r.bytes[0] * 256 + r.bytes[1], 28435);
    const uint8_t start[] = {0x6F, 0x13, 0xC0, 0x07, 0xFF, 0x00, 0x8E, 0x2B, 0x1B, 0x33, 0x1B, 0x1B};
    EXPECT_EQ(std::memcmp(r.bytes, start, sizeof start), 0);

    // The commands by kind; the stream ends exactly on its last command.
    int absoluteMoves = 0, absoluteDraws = 0, relativeDraws = 0, relativeMoves = 0;
    int doubleSteps = 0, shortSteps = 0, singleSteps = 0, empty = 0;
    size_t p = 2;
    while (p < r.size) {
        uint8_t b = r.bytes[p];
        switch (b >> 6) {
        case 0: ++doubleSteps; p += 1; break;
        case 1: ++shortSteps; p += 1; break;
        case 2: ++singleSteps; p += 1; break;
        default:
            if (b == 0xC0) { ++absoluteMoves; p += 5; }
            else if (b == 0xC1) { ++absoluteDraws; p += 5; }
            else if (b == 0xC2) { ++relativeDraws; p += 3; }
            else if (b == 0xC3) { ++relativeMoves; p += 3; }
            else { ++empty; p += 1; }
        }
    }
    EXPECT_EQ(p, size_t(r.size));
    EXPECT_EQ(absoluteMoves, 21);
    EXPECT_EQ(relativeMoves, 1339);
    EXPECT_EQ(relativeDraws, 0);
    EXPECT_EQ(absoluteDraws, 0);
    EXPECT_EQ(singleSteps, 568);
    EXPECT_EQ(shortSteps, 0);
    EXPECT_EQ(doubleSteps, 23745);
    EXPECT_EQ(empty, 0);
}

TEST(CommittedMapData, SegmentsAndExtents) {
    ResourceBytes r;
    ASSERT_NE(r.bytes, nullptr);
    struct Case {
        int width, height;
        std::vector<Segment> first;
        Extent extent;
    };
    const Case cases[] = {
        {2048, 1024,
         {{2047, 142, 2046, 143}, {2046, 143, 2045, 143}, {2045, 143, 2044, 143},
          {2044, 143, 2043, 143}, {2043, 143, 2043, 144}, {2043, 144, 2042, 144}},
         {0, 2047, 36, 997}},
        {512, 256,
         {{511, 35, 511, 35}, {511, 35, 511, 35}, {511, 35, 511, 35},
          {511, 35, 510, 35}, {510, 35, 510, 36}, {510, 36, 510, 36}},
         {0, 511, 9, 249}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Received.clear();
        EXPECT_EQ(DecodeVectorStream(r.bytes, r.size, c.width, c.height, Collect), size_t(r.size));
        std::vector<Segment> fromBytes = Received;
        ASSERT_EQ(fromBytes.size(), 48058u);
        EXPECT_EQ(std::vector<Segment>(fromBytes.begin(), fromBytes.begin() + 6), c.first);
        Extent e = ExtentOf(fromBytes);
        EXPECT_EQ(e.minX, c.extent.minX);
        EXPECT_EQ(e.maxX, c.extent.maxX);
        EXPECT_EQ(e.minY, c.extent.minY);
        EXPECT_EQ(e.maxY, c.extent.maxY);

        // The resource decoder hands out the same segments.
        Received.clear();
        DecodeMapVectors(c.width, c.height, Collect);
        EXPECT_EQ(Received, fromBytes);
    }
}

}  // namespace
