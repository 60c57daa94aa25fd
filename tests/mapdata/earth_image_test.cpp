// earth_image_test.cpp - the Earth picture, its palette and its palette-index
// header, checked against the committed picture; a missing or damaged
// picture leaves no image and nothing live.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/saver_window.h"
#include "mapdata/earth_image.h"
#include "platform/platform.h"
#include "platform/portable/embedded.h"
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

namespace {

// The committed picture as the backend embeds it.
std::vector<uint8_t> CommittedPicture() {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    portable::FindEmbedded("earth", plat::RT_BITMAP, &bytes, &size);
    return std::vector<uint8_t>(bytes, bytes + size);
}

struct EarthImageTest : ::testing::Test {
    void SetUp() override {
        ResetEarthImageState();
        before = portable::LiveObjectCount();
    }
    void TearDown() override {
        ReleaseDisplayResources();
        portable::ClearEmbeddedOverride();
        ResetEarthImageState();
    }
    int before = 0;
};

TEST_F(EarthImageTest, TwoLoadsMakeOnePaletteAndRefreshTheSize) {
    LoadEarthImage();
    ASSERT_NE(EarthImage, nullptr);
    ASSERT_NE(EarthPalette, nullptr);
    EXPECT_EQ(EarthImageWidth, 2048);
    EXPECT_EQ(EarthImageHeight, 1024);
    EXPECT_EQ(portable::LiveObjectCount(), before + 2);  // the picture and the palette
    plat::ResourceData image = EarthImage;
    plat::Palette palette = EarthPalette;

    EarthImageWidth = EarthImageHeight = 0;
    LoadEarthImage();
    EXPECT_EQ(EarthImage, image);
    EXPECT_EQ(EarthPalette, palette);
    EXPECT_EQ(EarthImageWidth, 2048);
    EXPECT_EQ(EarthImageHeight, 1024);
    EXPECT_EQ(portable::LiveObjectCount(), before + 2);

    ReleaseDisplayResources();
    EXPECT_EQ(EarthImage, nullptr);
    EXPECT_EQ(EarthPalette, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before);
}

TEST_F(EarthImageTest, PictureIsAWritableCopyOfTheResource) {
    LoadEarthImage();
    ASSERT_NE(EarthImage, nullptr);
    auto* pixels = static_cast<uint8_t*>(plat::LockResource(EarthImage)) + 1064;
    pixels[0] &= 0x7F;  // the frame clears and sets bit 7 in place
    EXPECT_LT(pixels[0], 128);
    EXPECT_GE(CommittedPicture()[1064], 128);
}

TEST_F(EarthImageTest, PaletteHoldsTheTwoRunsOfThePicturesColours) {
    LoadEarthImage();
    ASSERT_NE(EarthPalette, nullptr);
    const plat::PaletteTag* palette = EarthPalette;
    ASSERT_EQ(palette->count, 246);
    std::vector<uint8_t> picture = CommittedPicture();
    const uint8_t* table = picture.data() + 40;  // blue, green, red, 0
    for (int v = 0; v < 246; ++v) {
        const plat::PaletteEntry& e = palette->entries[v];
        bool coloured = v < 117 || (v >= 128 && v < 245);
        if (coloured) {
            EXPECT_EQ(e.peRed, table[4 * v + 2]) << v;
            EXPECT_EQ(e.peGreen, table[4 * v + 1]) << v;
            EXPECT_EQ(e.peBlue, table[4 * v]) << v;
            EXPECT_EQ(e.peFlags, plat::PC_NOCOLLAPSE) << v;
        } else {
            EXPECT_EQ(e.peRed | e.peGreen | e.peBlue | e.peFlags, 0) << v;
        }
    }
    // The picture's entry 245 is a colour, yet the palette's is black.
    EXPECT_NE(table[4 * 245] | table[4 * 245 + 1] | table[4 * 245 + 2], 0);
    // Night is the day colour darkened: entry 0 from entry 128.
    EXPECT_EQ(palette->entries[0].peRed, int(palette->entries[128].peRed * 0.333));
    EXPECT_EQ(palette->entries[0].peBlue, int(palette->entries[128].peBlue * 0.5));
}

TEST_F(EarthImageTest, PaletteIndexHeaderOfThePicture) {
    LoadEarthImage();
    ASSERT_NE(EarthImage, nullptr);
    const auto* image = static_cast<const plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
    unsigned usage = 99;
    const plat::BitmapInfoHeader* copy = MakePaletteIndexHeader(image, &usage);
    ASSERT_NE(PaletteIndexHeaderBlock, nullptr);
    EXPECT_EQ(usage, plat::DIB_PAL_COLORS);
    EXPECT_NE(copy, image);
    EXPECT_EQ(PaletteIndexHeaderBlock->size, 1064u);
    EXPECT_EQ(copy->biClrUsed, 246u);
    EXPECT_EQ(copy->biClrImportant, 246u);
    EXPECT_EQ(std::memcmp(copy, image, 32), 0);  // the rest of the header as copied
    const auto* words = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(copy) + 40);
    for (int k = 0; k < 246; ++k) ASSERT_EQ(words[k], k);
    const uint8_t* rest = reinterpret_cast<const uint8_t*>(copy) + 40 + 492;
    EXPECT_EQ(std::memcmp(rest, reinterpret_cast<const uint8_t*>(image) + 40 + 492, 1024 - 492), 0);
    EXPECT_EQ(portable::LiveObjectCount(), before + 3);

    FreePaletteIndexHeader();
    EXPECT_EQ(PaletteIndexHeaderBlock, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before + 2);
    FreePaletteIndexHeader();  // nothing left to free
    EXPECT_EQ(portable::LiveObjectCount(), before + 2);
}

TEST_F(EarthImageTest, PaletteIndexHeaderSizeFollowsTheColourCount) {
    struct Case {
        uint16_t bitCount;
        uint32_t colours;
        unsigned usage;
        uint32_t size;  // of the block, 0 for none
    };
    const Case cases[] = {
        {8, 256, plat::DIB_PAL_COLORS, 1064},
        {8, 0, plat::DIB_PAL_COLORS, 1064},       // 0: two to the power of the bit count
        {8, 16640, plat::DIB_PAL_COLORS, 1064},   // 40 + 4 x 16640 = 66600, modulo 65536
        {8, 246, plat::DIB_PAL_COLORS, 1024},
        {4, 0, plat::DIB_RGB_COLORS, 0},          // 104 bytes: no room for the 246 indices
        {8, 16384, plat::DIB_RGB_COLORS, 0},      // 65576 modulo 65536: 40 bytes
    };
    std::vector<uint8_t> picture = CommittedPicture();
    for (const Case& c : cases) {
        std::vector<uint8_t> header(picture.begin(), picture.begin() + 1064);
        auto* h = reinterpret_cast<plat::BitmapInfoHeader*>(header.data());
        h->biBitCount = c.bitCount;
        h->biClrUsed = c.colours;
        unsigned usage = 99;
        const plat::BitmapInfoHeader* drawn = MakePaletteIndexHeader(h, &usage);
        EXPECT_EQ(usage, c.usage) << c.colours;
        EXPECT_EQ(drawn == h, c.usage == plat::DIB_RGB_COLORS) << c.colours;
        EXPECT_EQ(PaletteIndexHeaderBlock ? PaletteIndexHeaderBlock->size : 0u, c.size) << c.colours;
        FreePaletteIndexHeader();
    }
    EXPECT_EQ(portable::LiveObjectCount(), before);
}

TEST_F(EarthImageTest, MissingOrDamagedPictureLeavesNoImage) {
    std::vector<uint8_t> good = CommittedPicture();
    struct Damage {
        const char* what;
        int offset;        // byte to change, or -1 to cut the resource
        uint32_t value;    // the changed 32- or 16-bit field
        int width;         // 4 or 2 bytes
        uint32_t cut;      // bytes cut from the end
    };
    const Damage cases[] = {
        {"header size 12", 0, 12, 4, 0},          {"header size 124", 0, 124, 4, 0},
        {"width 1024", 4, 1024, 4, 0},            {"height -1024 (top down)", 8, uint32_t(-1024), 4, 0},
        {"height 512", 8, 512, 4, 0},             {"bit count 4", 14, 4, 2, 0},
        {"bit count 24", 14, 24, 2, 0},           {"compressed", 16, 1, 4, 0},
        {"colour count 16", 32, 16, 4, 0},        {"colour count 300", 32, 300, 4, 0},
        {"last pixel missing", -1, 0, 0, 1},      {"no pixels", -1, 0, 0, 2048u * 1024u},
        {"header only", -1, 0, 0, uint32_t(good.size() - 40)},
        {"shorter than a header", -1, 0, 0, uint32_t(good.size() - 39)},
    };
    for (const Damage& d : cases) {
        std::vector<uint8_t> bytes = good;
        if (d.offset >= 0) std::memcpy(bytes.data() + d.offset, &d.value, size_t(d.width));
        bytes.resize(bytes.size() - d.cut);
        portable::OverrideEmbedded("earth", plat::RT_BITMAP, bytes.data(), uint32_t(bytes.size()));
        ResetEarthImageState();
        LoadEarthImage();
        EXPECT_EQ(EarthImage, nullptr) << d.what;
        EXPECT_EQ(EarthPalette, nullptr) << d.what;
        EXPECT_EQ(portable::LiveObjectCount(), before) << d.what;
        EXPECT_FALSE(IsUsableEarthPicture(bytes.data(), uint32_t(bytes.size()))) << d.what;
    }

    portable::OverrideEmbedded("earth", plat::RT_BITMAP, nullptr, 0);  // no picture at all
    LoadEarthImage();
    EXPECT_EQ(EarthImage, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before);

    // The same bytes undamaged load, so the cases above fail for their damage.
    portable::OverrideEmbedded("earth", plat::RT_BITMAP, good.data(), uint32_t(good.size()));
    LoadEarthImage();
    EXPECT_NE(EarthImage, nullptr);
    EXPECT_TRUE(IsUsableEarthPicture(good.data(), uint32_t(good.size())));
}

}  // namespace
