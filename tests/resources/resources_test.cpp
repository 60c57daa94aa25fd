// resources_test.cpp - the committed resources meet the layouts the logic
// relies on, and the backend finds, copies and frees them as FindResourceA,
// LoadResource and their kin do. Only platform.h is used, so the same tests
// run on the portable backend and, cross-built, on Windows under Wine.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

using namespace plat;

namespace {

// A loaded resource and its locked bytes.
struct Loaded {
    ResourceData data;
    uint8_t* bytes;
    uint32_t size;
};

Loaded Load(const char* name, const char* type) {
    Loaded r{};
    ResourceInfo info = FindResourceA(nullptr, name, type);
    if (info == nullptr) return r;
    r.size = SizeofResource(nullptr, info);
    r.data = LoadResource(nullptr, info);
    r.bytes = static_cast<uint8_t*>(LockResource(r.data));
    return r;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The icon's AND mask by rows, top first: rows first..last hold these bytes.
struct MaskRows {
    int first, last;
    uint8_t bytes[4];
};
const MaskRows MoonMask[] = {
    {0, 0, {0xFF, 0xFF, 0xFF, 0xFF}},   {1, 1, {0xFF, 0xE0, 0x07, 0xFF}},
    {2, 2, {0xFF, 0x80, 0x01, 0xFF}},   {3, 3, {0xFF, 0x00, 0x00, 0xFF}},
    {4, 5, {0xFC, 0x00, 0x00, 0x3F}},   {6, 6, {0xF8, 0x00, 0x00, 0x1F}},
    {7, 7, {0xF0, 0x00, 0x00, 0x0F}},   {8, 8, {0xE0, 0x00, 0x00, 0x0F}},
    {9, 10, {0xE0, 0x00, 0x00, 0x07}},  {11, 16, {0xC0, 0x00, 0x00, 0x03}},
    {17, 19, {0xE0, 0x00, 0x00, 0x07}}, {20, 21, {0xF0, 0x00, 0x00, 0x0F}},
    {22, 22, {0xF8, 0x00, 0x00, 0x1F}}, {23, 23, {0xFC, 0x00, 0x00, 0x3F}},
    {24, 24, {0xFE, 0x00, 0x00, 0x7F}}, {25, 25, {0xFF, 0x00, 0x00, 0xFF}},
    {26, 26, {0xFF, 0xC0, 0x03, 0xFF}}, {27, 27, {0xFF, 0xF0, 0x1F, 0xFF}},
    {28, 31, {0xFF, 0xFF, 0xFF, 0xFF}},
};

bool MaskShowsIcon(int column, int row) {
    for (const MaskRows& m : MoonMask)
        if (row >= m.first && row <= m.last) return (m.bytes[column / 8] & (0x80 >> (column % 8))) == 0;
    return false;
}

TEST(Resources, EarthHeaderIsThePackedEightBitPicture) {
    Loaded earth = Load("earth", RT_BITMAP);
    ASSERT_NE(earth.bytes, nullptr);
    EXPECT_EQ(earth.size, 2098216u);
    const uint8_t* h = earth.bytes;
    struct Field {
        const char* name;
        int offset, width;
        uint32_t value;
    };
    const Field fields[] = {
        {"biSize", 0, 4, 40},        {"biWidth", 4, 4, 2048},        {"biHeight", 8, 4, 1024},
        {"biPlanes", 12, 2, 1},      {"biBitCount", 14, 2, 8},       {"biCompression", 16, 4, 0},
        {"biSizeImage", 20, 4, 2097152}, {"biXPelsPerMeter", 24, 4, 0}, {"biYPelsPerMeter", 28, 4, 0},
        {"biClrUsed", 32, 4, 256},   {"biClrImportant", 36, 4, 256},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.width == 4 ? Le32(h + f.offset) : Le16(h + f.offset), f.value) << f.name;
    FreeResource(earth.data);
}

TEST(Resources, EarthColourTableHoldsNightDayAndSpareColours) {
    Loaded earth = Load("earth", RT_BITMAP);
    ASSERT_NE(earth.bytes, nullptr);
    const uint8_t* table = earth.bytes + 40;  // blue, green, red, 0
    for (int v = 0; v < 117; ++v) {
        const uint8_t* night = table + 4 * v;
        const uint8_t* day = table + 4 * (128 + v);
        EXPECT_EQ(night[2], int(day[2] * 0.333)) << "red of " << v;
        EXPECT_EQ(night[1], int(day[1] * 0.333)) << "green of " << v;
        EXPECT_EQ(night[0], int(day[0] * 0.5)) << "blue of " << v;
    }
    for (int v = 117; v < 128; ++v) EXPECT_EQ(Le32(table + 4 * v), 0u) << "entry " << v;
    for (int v = 0; v < 256; ++v) EXPECT_EQ(table[4 * v + 3], 0) << "reserved byte of " << v;
    EXPECT_NE(Le32(table + 4 * 245), 0u);   // the spare colours are not black
    EXPECT_EQ(Le32(table + 4 * 255), 0xFFFFFFu);  // and end with white
    FreeResource(earth.data);
}

TEST(Resources, EarthPixelsAreAllDayColours) {
    Loaded earth = Load("earth", RT_BITMAP);
    ASSERT_NE(earth.bytes, nullptr);
    const uint8_t* pixels = earth.bytes + 1064;
    int lowest = 255, highest = 0;
    std::set<int> used;
    for (uint32_t k = 0; k < 2048u * 1024u; ++k) {
        lowest = std::min(lowest, int(pixels[k]));
        highest = std::max(highest, int(pixels[k]));
        used.insert(pixels[k]);
    }
    EXPECT_EQ(lowest, 128);
    EXPECT_EQ(highest, 244);
    EXPECT_EQ(used.size(), 117u);
    FreeResource(earth.data);
}

TEST(Resources, MoonIconIsTheMaskedFullMoon) {
    Loaded moon = Load("moonicon", RT_BITMAP);
    ASSERT_NE(moon.bytes, nullptr);
    ASSERT_EQ(moon.size, 616u);
    const uint8_t* h = moon.bytes;
    EXPECT_EQ(Le32(h), 40u);
    EXPECT_EQ(Le32(h + 4), 32u);
    EXPECT_EQ(Le32(h + 8), 32u);
    EXPECT_EQ(Le16(h + 12), 1);
    EXPECT_EQ(Le16(h + 14), 4);
    EXPECT_EQ(Le32(h + 16), 0u);
    // The standard 16-colour order, as 0x00RRGGBB.
    const uint32_t standard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Le32(h + 40 + 4 * k), standard[k]) << "entry " << k;
    std::set<int> colours;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column) {
            uint8_t pair = h[104 + (31 - row) * 16 + column / 2];
            int colour = column % 2 ? pair & 0x0F : pair >> 4;
            EXPECT_EQ(colour != 0, MaskShowsIcon(column, row)) << column << ", " << row;
            if (colour != 0) colours.insert(colour);
        }
    EXPECT_EQ(colours, (std::set<int>{7, 8, 15}));  // greys and white only
    FreeResource(moon.data);
}

// What the frame of a JPEG says: its start-of-frame marker and the fields
// that follow it.
struct JpegFrame {
    int marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...; 0 when none was found
    int precision = 0, width = 0, height = 0, components = 0;
    int sampling[3] = {0, 0, 0};  // horizontal << 4 | vertical, per component
    bool jfif = false;             // an APP0 "JFIF" segment before the frame
};

// Walks the segments from the start-of-image marker to the frame; false when
// the bytes do not begin as a JPEG or a segment runs past the end.
bool ReadJpegFrame(const uint8_t* p, uint32_t size, JpegFrame* frame) {
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    uint32_t at = 2;
    while (at + 4 <= size) {
        if (p[at] != 0xFF) return false;
        const int marker = p[at + 1];
        const uint32_t length = uint32_t(p[at + 2]) << 8 | p[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        const uint8_t* body = p + at + 4;
        if (marker == 0xE0 && length >= 7 && std::memcmp(body, "JFIF", 5) == 0) frame->jfif = true;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame->marker = marker;
            frame->precision = body[0];
            frame->height = body[1] << 8 | body[2];
            frame->width = body[3] << 8 | body[4];
            frame->components = body[5];
            for (int c = 0; c < 3 && c < frame->components; ++c) frame->sampling[c] = body[6 + 3 * c + 1];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

TEST(Resources, RealisticPicturesAreBaselineJpegsOfTheirSizes) {
    // The day pictures and the Moon are colour, 4:2:0; the city lights and
    // the water mask one grey channel.
    struct Case {
        const char* name;
        int width, height;
        int components, lumaSampling;
    };
    const Case cases[] = {
        {"day2048", 2048, 1024, 3, 0x22}, {"night2048", 2048, 1024, 1, 0x11},
        {"day4096", 4096, 2048, 3, 0x22}, {"night4096", 4096, 2048, 1, 0x11},
        {"water2048", 2048, 1024, 1, 0x11}, {"moon", 256, 256, 3, 0x22},
    };
    for (const Case& c : cases) {
        Loaded jpeg = Load(c.name, "JPEG");
        ASSERT_NE(jpeg.bytes, nullptr) << c.name;
        JpegFrame frame;
        ASSERT_TRUE(ReadJpegFrame(jpeg.bytes, jpeg.size, &frame)) << c.name;
        EXPECT_TRUE(frame.jfif) << c.name;
        EXPECT_EQ(frame.marker, 0xC0) << c.name << ": baseline, the quickest to decode";
        EXPECT_EQ(frame.precision, 8) << c.name;
        EXPECT_EQ(frame.width, c.width) << c.name;
        EXPECT_EQ(frame.height, c.height) << c.name;
        EXPECT_EQ(frame.components, c.components) << c.name;
        EXPECT_EQ(frame.sampling[0], c.lumaSampling) << c.name;
        if (c.components == 3) {
            EXPECT_EQ(frame.sampling[1], 0x11) << c.name;
            EXPECT_EQ(frame.sampling[2], 0x11) << c.name;
        }
        // The picture ends with its end-of-image marker.
        ASSERT_GE(jpeg.size, 2u);
        EXPECT_EQ(jpeg.bytes[jpeg.size - 2], 0xFF) << c.name;
        EXPECT_EQ(jpeg.bytes[jpeg.size - 1], 0xD9) << c.name;
        FreeResource(jpeg.data);
    }
}

// A JPEG resource decoded by the backend: the header of the first call and
// the pixels (0x??RRGGBB, rows top first) of the second.
struct Decoded {
    BitmapInfoHeader header{};
    int sizeRows = -1, rows = -1;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(header.biWidth) + size_t(x)]; }
};

Decoded DecodeResource(const char* name, const char* type = "JPEG") {
    Decoded d;
    d.header.biSize = sizeof d.header;
    d.sizeRows = GetJpegResourceBits(nullptr, name, type, &d.header, nullptr);
    if (d.sizeRows <= 0) return d;
    d.pixels.assign(d.header.biSizeImage / 4, 0);
    d.rows = GetJpegResourceBits(nullptr, name, type, &d.header, d.pixels.data());
    return d;
}

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

TEST(Resources, JpegPicturesDecodeToTheirSizesAndColours) {
    // The mean colours are those of the pictures as encoded (FIGURES.txt);
    // the two homes' decoders may differ by a few levels per pixel, far less
    // on the mean. Sample places show the picture is neither mirrored nor
    // shifted: by day the Pacific at 0 N 150 W is blue and the Sahara at
    // 23 N 10 E more red than blue; in the lights the Sahara is dark and
    // Cairo's lights (30 N 31 E) are bright; the water is the Pacific, not the
    // Sahara.
    enum Kind { Day, Night, Water, Moon };
    struct Case {
        const char* name;
        int width, height;
        double red, green, blue;
        Kind kind;
    };
    const Case cases[] = {
        {"day2048", 2048, 1024, 58.3, 68.2, 84.8, Day},
        {"night2048", 2048, 1024, 1.3, 1.3, 1.3, Night},
        {"day4096", 4096, 2048, 58.0, 67.8, 84.4, Day},
        {"night4096", 4096, 2048, 1.0, 1.0, 1.0, Night},
        {"water2048", 2048, 1024, 171.6, 171.6, 171.6, Water},
        {"moon", 256, 256, 176.3, 176.3, 176.3, Moon},
    };
    for (const Case& c : cases) {
        Decoded d = DecodeResource(c.name);
        ASSERT_EQ(d.sizeRows, c.height) << c.name;
        EXPECT_EQ(d.header.biWidth, c.width) << c.name;
        EXPECT_EQ(d.header.biHeight, -c.height) << c.name;
        EXPECT_EQ(d.header.biPlanes, 1) << c.name;
        EXPECT_EQ(d.header.biBitCount, 32) << c.name;
        EXPECT_EQ(d.header.biCompression, 0u) << c.name;
        EXPECT_EQ(d.header.biSizeImage, uint32_t(4 * c.width * c.height)) << c.name;
        ASSERT_EQ(d.rows, c.height) << c.name;
        double sum[3] = {0, 0, 0};
        for (uint32_t p : d.pixels)
            for (int k = 0; k < 3; ++k) sum[k] += Channel(p, 16 - 8 * k);
        const double n = double(d.pixels.size());
        const double tolerance = c.kind == Moon ? 12.0 : 1.0;  // the Moon is warm, not grey
        EXPECT_NEAR(sum[0] / n, c.red, tolerance) << c.name;
        EXPECT_NEAR(sum[1] / n, c.green, tolerance) << c.name;
        EXPECT_NEAR(sum[2] / n, c.blue, tolerance) << c.name;
        auto at = [&](double lat, double lon) {
            return d.At(int((lon + 180) / 360 * c.width), int((90 - lat) / 180 * c.height));
        };
        if (c.kind == Day) {
            const uint32_t pacific = at(0, -150), sahara = at(23, 10);
            EXPECT_GT(Channel(pacific, 0), Channel(pacific, 16)) << c.name << " Pacific";
            EXPECT_GT(Channel(sahara, 16), Channel(sahara, 0)) << c.name << " Sahara";
        } else if (c.kind == Night) {
            int cairo = 0;
            for (double lat = 29.5; lat <= 30.5; lat += 0.1)
                for (double lon = 30.5; lon <= 31.5; lon += 0.1) cairo = std::max(cairo, Channel(at(lat, lon), 16));
            EXPECT_GT(cairo, 80) << c.name << " Cairo";
            EXPECT_LT(Channel(at(23, 10), 16), 30) << c.name << " Sahara";
        } else if (c.kind == Water) {
            EXPECT_GT(Channel(at(0, -150), 16), 250) << c.name << " Pacific";
            EXPECT_LT(Channel(at(23, 10), 16), 5) << c.name << " Sahara";
        }
    }
}

TEST(Resources, CityLightsLeaveTheIceAndTheDesertsDark) {
    // The night picture's base is greyer over ice, snow and sand and along
    // the polar coasts; none of it may pass for lights. The share of pixels
    // above level 8 in each region, in both pictures (the polar stations
    // and the few Arctic towns stay); Europe keeps its lights.
    struct Region {
        const char* name;
        double south, north, west, east;
        double lowest, highest;  // the share of lit pixels allowed
    };
    const Region regions[] = {
        {"Antarctica", -90, -66, -180, 180, 0, 0.002},
        {"the Arctic Ocean", 82, 90, -180, 180, 0, 0.002},
        {"Greenland's ice", 66, 80, -45, -30, 0, 0.002},
        {"the Canadian Arctic islands", 72, 80, -110, -80, 0, 0.1},
        {"the Sahara", 20, 26, 0, 10, 0, 0.005},
        {"Europe", 40, 60, -10, 30, 0.1, 1},
    };
    for (const char* name : {"night2048", "night4096"}) {
        const Decoded d = DecodeResource(name);
        ASSERT_GT(d.rows, 0) << name;
        const int width = d.header.biWidth, height = d.rows;
        for (const Region& r : regions) {
            const int x0 = int((r.west + 180) / 360 * width), x1 = int((r.east + 180) / 360 * width);
            const int y0 = int((90 - r.north) / 180 * height), y1 = int((90 - r.south) / 180 * height);
            long lit = 0, all = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++all) lit += Channel(d.At(x, y), 16) > 8;
            const double share = double(lit) / double(all);
            EXPECT_GE(share, r.lowest) << name << ", " << r.name;
            EXPECT_LE(share, r.highest) << name << ", " << r.name;
        }
    }
}

TEST(Resources, JpegDecodingRefusesWhatItCannotDecode) {
    // Missing pictures, a bitmap that is no JPEG, and a bad header record.
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {{"day1024", "JPEG"}, {"earth", "JPEG"}, {"earth", RT_BITMAP},
                          {"MapData", "MAPVECTORS"}};
    for (const Case& c : cases) {
        BitmapInfoHeader header{};
        header.biSize = sizeof header;
        header.biWidth = 77;
        EXPECT_EQ(GetJpegResourceBits(nullptr, c.name, c.type, &header, nullptr), 0) << c.name;
        EXPECT_EQ(header.biWidth, 0) << c.name;
        EXPECT_EQ(header.biSizeImage, 0u) << c.name;
    }
    BitmapInfoHeader header{};
    header.biSize = 12;
    EXPECT_EQ(GetJpegResourceBits(nullptr, "moon", "JPEG", &header, nullptr), 0);
    EXPECT_EQ(GetJpegResourceBits(nullptr, "moon", "JPEG", nullptr, nullptr), 0);

    // Pixels asked with a header of another size are not written.
    header = BitmapInfoHeader{};
    header.biSize = sizeof header;
    ASSERT_EQ(GetJpegResourceBits(nullptr, "moon", "JPEG", &header, nullptr), 256);
    std::vector<uint32_t> small(128 * 128, 0x5A5A5A5Au);
    BitmapInfoHeader wrong = header;
    wrong.biWidth = 128;
    wrong.biHeight = -128;
    wrong.biSizeImage = 128 * 128 * 4;
    EXPECT_EQ(GetJpegResourceBits(nullptr, "moon", "JPEG", &wrong, small.data()), 0);
    BitmapInfoHeader short_ = header;
    short_.biSizeImage = 128 * 128 * 4;
    EXPECT_EQ(GetJpegResourceBits(nullptr, "moon", "JPEG", &short_, small.data()), 0);
    for (uint32_t p : small) ASSERT_EQ(p, 0x5A5A5A5Au);
}

// A band of a picture read a row at a time is, row for row, what the whole
// picture's decode by the same backend gives; a band past the picture's
// end, or of a picture that is not there, is none.
TEST(Resources, JpegBandsReadByRowsAreTheDecodedRows) {
    // The colour picture at 24 bits, a grey one at 8, as the map reads them.
    struct Case {
        const char* name;
        int bits;
    };
    for (const Case c : {Case{"day2048", 24}, Case{"night4096", 8}}) {
        SCOPED_TRACE(c.name);
        const Decoded d = DecodeResource(c.name);
        ASSERT_GT(d.rows, 0);
        const int width = d.header.biWidth, height = d.rows, bytes = c.bits / 8;
        std::vector<uint8_t> row(size_t(width) * size_t(bytes));
        for (const int first : {0, 517, height - 40}) {
            JpegRows* rows = OpenJpegResourceRows(nullptr, c.name, "JPEG", c.bits, first, 40);
            ASSERT_NE(rows, nullptr) << first;
            int differ = 0;
            for (int y = first; y < first + 40; ++y) {
                ASSERT_TRUE(ReadJpegResourceRow(rows, row.data())) << y;
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < bytes; ++k) differ += row[size_t(x) * bytes + k] != Channel(d.At(x, y), 8 * k);
            }
            EXPECT_EQ(differ, 0) << first;
            EXPECT_FALSE(ReadJpegResourceRow(rows, row.data()));
            CloseJpegResourceRows(rows);
        }
        EXPECT_EQ(OpenJpegResourceRows(nullptr, c.name, "JPEG", c.bits, height - 39, 40), nullptr);
    }
    EXPECT_EQ(OpenJpegResourceRows(nullptr, "day1024", "JPEG", 8, 0, 1), nullptr);
    CloseJpegResourceRows(nullptr);
}

// Bytes of each command, by its first byte.
int CommandLength(uint8_t b) { return b < 0xC0 ? 1 : b <= 0xC1 ? 5 : b <= 0xC3 ? 3 : 1; }

TEST(Resources, MapDataLengthFieldCoversTheWholeStream) {
    Loaded map = Load("MapData", "MAPVECTORS");
    ASSERT_NE(map.bytes, nullptr);
    ASSERT_GE(map.size, 7u);
    uint32_t length = uint32_t(map.bytes[0]) << 8 | map.bytes[1];
    EXPECT_EQ(length, map.size - 2);
    EXPECT_EQ(map.bytes[2], 0xC0);  // the stream begins with an absolute move
    uint32_t p = 2;
    while (p < map.size) p += uint32_t(CommandLength(map.bytes[p]));
    EXPECT_EQ(p, map.size);  // the last command ends on the last byte
    FreeResource(map.data);
}

TEST(Resources, NamesAndTypesAreFoundAsWindowsFindsThem) {
    struct Case {
        const char* name;
        const char* type;
        bool found;
    };
    const Case cases[] = {
        {"earth", RT_BITMAP, true},       {"EARTH", RT_BITMAP, true},
        {"Moonicon", RT_BITMAP, true},    {"earth", "#2", true},
        {"mapdata", "mapvectors", true},  {"MapData", "MAPVECTORS", true},
        {"MapData", RT_BITMAP, false},    {"earth", "MAPVECTORS", false},
        {"earths", RT_BITMAP, false},     {"eart", RT_BITMAP, false},
        {"moonicon", IntResource(3), false},
        {"day2048", "JPEG", true},        {"Night4096", "jpeg", true},
        {"moon", "JPEG", true},           {"moon", RT_BITMAP, false},
        {"day1024", "JPEG", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindResourceA(nullptr, c.name, c.type) != nullptr, c.found)
            << c.name << " / " << (reinterpret_cast<uintptr_t>(c.type) >> 16 ? c.type : "integer");
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST(Resources, EachLoadIsAWritableCopyOfItsOwn) {
    Loaded first = Load("moonicon", RT_BITMAP);
    Loaded second = Load("moonicon", RT_BITMAP);
    ASSERT_NE(first.bytes, nullptr);
    ASSERT_NE(second.bytes, nullptr);
    EXPECT_NE(first.bytes, second.bytes);
    ASSERT_EQ(std::memcmp(first.bytes, second.bytes, first.size), 0);
    uint8_t original = first.bytes[200];
    first.bytes[200] = uint8_t(original ^ 0xFF);  // the logic writes pixels in place
    EXPECT_EQ(second.bytes[200], original);
    FreeResource(first.data);
    Loaded third = Load("moonicon", RT_BITMAP);
    EXPECT_EQ(third.bytes[200], original);
    FreeResource(second.data);
    FreeResource(third.data);
}

TEST(Resources, StringTableHoldsTheStatusLineAndKeyTexts) {
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {1, "Terralume"},
        {16, "Sunday"},   {17, "Monday"}, {18, "Tuesday"},  {19, "Wednesday"},
        {20, "Thursday"}, {21, "Friday"}, {22, "Saturday"}, {200, "%02d%s%02d%s%02d"},
        {201, "%d%s%02d%s%02d %s"},       {203, "%s %ld%s%02d%s%02ld"},
        {1007, "Screen Saver.Terralume"},
    };
    for (const Case& c : cases) {
        char out[80];
        EXPECT_EQ(LoadStringA(nullptr, c.id, out, sizeof out), int(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(out, c.text) << c.id;
    }
}

TEST(Resources, LoadStringCutsToTheBufferAndMissingEntriesAreEmpty) {
    struct Case {
        unsigned id;
        int size;
        const char* text;
        int result;
    };
    const Case cases[] = {
        {16, 7, "Sunday", 6}, {16, 6, "Sunda", 5}, {19, 5, "Wedn", 4},
        {16, 1, "", 0},       {999, 80, "", 0},    {23, 80, "", 0},
    };
    for (const Case& c : cases) {
        char out[80];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(LoadStringA(nullptr, c.id, out, c.size), c.result) << c.id << " in " << c.size;
        EXPECT_STREQ(out, c.text) << c.id << " in " << c.size;
    }
}

}  // namespace
