// earth_image_win32_test.cpp - the Earth picture and palette through the real
// resource, palette and memory calls: one palette for two loads, a writable
// picture, and the palette-index header in a movable block.
#include <gtest/gtest.h>

#include <cstring>

#include "mapdata/earth_image.h"
#include "platform/platform.h"

namespace {

TEST(Win32EarthImage, LoadsOnceIntoWritableMemoryWithOnePalette) {
    ResetEarthImageState();
    LoadEarthImage();
    ASSERT_NE(EarthImage, nullptr);
    ASSERT_NE(EarthPalette, nullptr);
    EXPECT_EQ(EarthImageWidth, 2048);
    EXPECT_EQ(EarthImageHeight, 1024);
    plat::ResourceData image = EarthImage;
    plat::Palette palette = EarthPalette;
    LoadEarthImage();
    EXPECT_EQ(EarthImage, image);
    EXPECT_EQ(EarthPalette, palette);

    auto* header = static_cast<plat::BitmapInfoHeader*>(plat::LockResource(EarthImage));
    uint8_t* pixels = reinterpret_cast<uint8_t*>(header) + 1064;
    pixels[0] &= 0x7F;  // resources are read-only on Windows; the copy is not
    EXPECT_LT(pixels[0], 128);

    unsigned usage = 99;
    const plat::BitmapInfoHeader* copy = MakePaletteIndexHeader(header, &usage);
    EXPECT_EQ(usage, plat::DIB_PAL_COLORS);
    ASSERT_NE(copy, header);
    EXPECT_EQ(copy->biClrUsed, 246u);
    const auto* words = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(copy) + 40);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[245], 245);
    FreePaletteIndexHeader();
    EXPECT_EQ(PaletteIndexHeaderBlock, nullptr);

    plat::DeleteObject(EarthPalette);
    plat::FreeResource(EarthImage);
    ResetEarthImageState();
}

}  // namespace
