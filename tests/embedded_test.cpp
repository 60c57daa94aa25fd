// embedded_test.cpp - the portable backend's embedded resources: the lookup
// other backend files use, the dialog table, and the accounting of loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_expected.h"
#include "platform/platform.h"
#include "platform/portable/embedded.h"
#include "platform/portable/portable.h"

namespace {

TEST(Embedded, FindEmbeddedGivesThePackedDibWithoutItsFileHeader) {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("MOONICON", plat::RT_BITMAP, &bytes, &size));
    EXPECT_EQ(size, 616u);
    EXPECT_EQ(bytes[0], 40);  // biSize, not "BM"
    plat::ResourceData data = plat::LoadResource(nullptr, plat::FindResourceA(nullptr, "moonicon", plat::RT_BITMAP));
    EXPECT_EQ(std::memcmp(plat::LockResource(data), bytes, size), 0);
    plat::FreeResource(data);

    EXPECT_FALSE(portable::FindEmbedded("moon", plat::RT_BITMAP, &bytes, &size));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(Embedded, LoadedResourcesCountAsLiveObjects) {
    const int before = portable::LiveObjectCount();
    plat::ResourceInfo info = plat::FindResourceA(nullptr, "MapData", "MAPVECTORS");
    plat::ResourceData a = plat::LoadResource(nullptr, info);
    plat::ResourceData b = plat::LoadResource(nullptr, info);
    EXPECT_EQ(portable::LiveObjectCount(), before + 2);
    plat::FreeResource(a);
    plat::FreeResource(b);
    EXPECT_EQ(portable::LiveObjectCount(), before);
}

TEST(Embedded, ConfigureDialogIsLaidOutAsTheResourceFile) {
    const portable::EmbeddedDialog* d = portable::FindEmbeddedDialog(2003);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(portable::FindEmbeddedDialog(2004), nullptr);
    EXPECT_STREQ(d->caption, "Terralume Screen Saver");
    EXPECT_STREQ(d->font, "Helv");
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->style, ExpectedDialogStyle);
    EXPECT_EQ(d->x, 34);
    EXPECT_EQ(d->y, 32);
    EXPECT_EQ(d->width, 177);
    EXPECT_EQ(d->height, 130);
    ASSERT_EQ(d->controlCount, 4);
    for (int k = 0; k < 4; ++k) {
        const portable::EmbeddedControl& c = d->controls[k];
        const ExpectedControl& e = ExpectedControls[k];
        EXPECT_EQ(c.id, e.id) << k;
        EXPECT_STREQ(c.className, e.className) << k;
        if (e.text) {
            EXPECT_STREQ(c.text, e.text) << k;
        }
        EXPECT_EQ(c.style, e.style) << k;
        EXPECT_EQ(c.x, e.x) << k;
        EXPECT_EQ(c.y, e.y) << k;
        EXPECT_EQ(c.width, e.width) << k;
        EXPECT_EQ(c.height, e.height) << k;
    }
    // The about text: eight lines, the credit line naming both data sources.
    std::string about = d->controls[3].text;
    std::string lines[8];
    int line = 0;
    for (char ch : about) {
        if (ch == '\n') {
            ASSERT_LT(++line, 8);
        } else {
            lines[line] += ch;
        }
    }
    EXPECT_EQ(line, 7);
    for (int k = 0; k < 8; ++k) {
        if (ExpectedAboutLines[k]) {
            EXPECT_EQ(lines[k], ExpectedAboutLines[k]) << k;
        }
    }
    EXPECT_NE(lines[3].find("NASA Blue Marble"), std::string::npos);
    EXPECT_NE(lines[3].find("Natural Earth"), std::string::npos);
}

}  // namespace
