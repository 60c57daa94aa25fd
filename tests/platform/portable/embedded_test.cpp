// embedded_test.cpp - the portable backend's embedded resources: the lookup
// other backend files use, the dialog table, the accounting of loads, and the
// JPEG pictures' decoding.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/resources/dialog_expected.h"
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
    EXPECT_EQ(d->x, ExpectedDialogX);
    EXPECT_EQ(d->y, ExpectedDialogY);
    EXPECT_EQ(d->width, ExpectedDialogWidth);
    EXPECT_EQ(d->height, ExpectedDialogHeight);
    ASSERT_EQ(d->controlCount, ExpectedControlCount);
    for (int k = 0; k < ExpectedControlCount; ++k) {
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
    // The about text (the static control): ten lines, the credit lines
    // naming the data sources.
    int aboutIndex = 0;
    while (aboutIndex + 1 < ExpectedControlCount && ExpectedControls[aboutIndex].text) ++aboutIndex;
    std::string about = d->controls[aboutIndex].text;
    std::string lines[AboutLineCount];
    int line = 0;
    for (char ch : about) {
        if (ch == '\n') {
            ASSERT_LT(++line, AboutLineCount);
        } else {
            lines[line] += ch;
        }
    }
    EXPECT_EQ(line, AboutLineCount - 1);
    for (int k = 0; k < AboutLineCount; ++k) {
        if (ExpectedAboutLines[k]) {
            EXPECT_EQ(lines[k], ExpectedAboutLines[k]) << k;
        }
    }
    EXPECT_NE(lines[3].find("NASA Blue Marble"), std::string::npos);
    EXPECT_NE(lines[3].find("Natural Earth"), std::string::npos);
    EXPECT_NE(lines[4].find("NASA city lights"), std::string::npos);
}

TEST(Embedded, DamagedJpegPicturesAreRefused) {
    // The Moon picture cut short, with garbage where its first marker should
    // be, and with its frame header's height set to 0: none decodes, and
    // nothing is written past the pixels asked for.
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("moon", "JPEG", &bytes, &size));
    const std::vector<uint8_t> good(bytes, bytes + size);
    uint32_t frame = 2;
    while (frame + 4 < size && !(good[frame] == 0xFF && good[frame + 1] == 0xC0)) frame += 2 + (good[frame + 2] << 8 | good[frame + 3]);
    ASSERT_LT(frame + 9, size);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"only the start", std::vector<uint8_t>(good.begin(), good.begin() + 2)});
    cases.push_back({"garbage after the start", good});
    cases.back().bytes[2] = 0x00;
    cases.back().bytes[3] = 0x00;
    cases.push_back({"height 0", good});
    cases.back().bytes[frame + 5] = 0;
    cases.back().bytes[frame + 6] = 0;

    plat::BitmapInfoHeader header{};
    header.biSize = sizeof header;
    ASSERT_EQ(plat::GetJpegResourceBits(nullptr, "moon", "JPEG", &header, nullptr), 256);
    std::vector<uint32_t> pixels(256 * 256 + 1, 0x5A5A5A5Au);
    for (const Case& c : cases) {
        portable::OverrideEmbedded("moon", "JPEG", c.bytes.data(), uint32_t(c.bytes.size()));
        plat::BitmapInfoHeader probe{};
        probe.biSize = sizeof probe;
        const int rows = plat::GetJpegResourceBits(nullptr, "moon", "JPEG", &probe, nullptr);
        EXPECT_TRUE(rows == 0 || rows == 256) << c.what;
        EXPECT_EQ(plat::GetJpegResourceBits(nullptr, "moon", "JPEG", &header, pixels.data()), 0) << c.what;
        EXPECT_EQ(pixels.back(), 0x5A5A5A5Au) << c.what;
    }
    portable::ClearEmbeddedOverride();
    EXPECT_EQ(plat::GetJpegResourceBits(nullptr, "moon", "JPEG", &header, pixels.data()), 256);
}

// The realistic style's pictures carry a restart marker after every row of
// blocks and are decoded in bands side by side: pixel for pixel what one
// decode by libjpeg gives. Cut short, a picture does not decode.
// With no memory left at all, not even the decoder's own few hundred
// bytes, a JPEG's size is refused like a damaged picture's: the decoder's
// error comes back as a failure, never as a jump to nowhere. Run in a child
// process whose heap is used up first.
// The last piece of memory taken by the test below.
void* volatile Kept = nullptr;

TEST(Embedded, JpegDecodersWithoutMemoryFail) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not run out the way the system's does";
#else
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("moon", "JPEG", &bytes, &size));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        // The address space as it is now and a little more, then all of it
        // taken in ever smaller pieces.
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        limit.rlim_cur = now + (rlim_t(16) << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        for (size_t piece = size_t(1) << 20; piece >= 16; piece /= 2) {
            while (true) {
                void* p = std::malloc(piece);
                Kept = p;  // never given back, and not taken away by the optimiser
                if (p == nullptr) break;
            }
        }
        int w = 0, h = 0;
        plat::BitmapInfoHeader header{};
        header.biSize = sizeof header;
        header.biBitCount = 32;
        const bool sized = plat::GetPictureSize(bytes, size, &w, &h);
        const int rows = plat::GetJpegResourceBits(nullptr, "moon", "JPEG", &header, nullptr);
        _exit(!sized && rows == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a size was given without memory to read it";
#endif
}

TEST(Embedded, PicturesDecodedInBandsAreOneDecodesPixels) {
    for (const char* name : {"day2048", "night2048", "day4096", "night4096"}) {
        SCOPED_TRACE(name);
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(portable::FindEmbedded(name, "JPEG", &bytes, &size));
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes, size);
        ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
        info.out_color_space = JCS_EXT_BGRX;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        const size_t width = info.output_width, height = info.output_height;
        std::vector<uint32_t> whole(width * height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(whole.data() + size_t(info.output_scanline) * width);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        EXPECT_EQ(errors.num_warnings, 0);

        plat::BitmapInfoHeader header{};
        header.biSize = sizeof header;
        ASSERT_EQ(plat::GetJpegResourceBits(nullptr, name, "JPEG", &header, nullptr), int(height));
        std::vector<uint32_t> banded(width * height);
        ASSERT_EQ(plat::GetJpegResourceBits(nullptr, name, "JPEG", &header, banded.data()), int(height));
        size_t differ = 0;
        for (size_t k = 0; k < whole.size(); ++k) differ += whole[k] != banded[k];
        EXPECT_EQ(differ, 0u);

        const std::vector<uint8_t> cut(bytes, bytes + size * 2 / 3);
        portable::OverrideEmbedded(name, "JPEG", cut.data(), uint32_t(cut.size()));
        EXPECT_EQ(plat::GetJpegResourceBits(nullptr, name, "JPEG", &header, banded.data()), 0);
        portable::ClearEmbeddedOverride();
    }
}

// A band read a row at a time is, row for row, what one decode gives, for
// the colour and the grey pictures, at 24 and 8 bits, at the edges and
// across the restart intervals; rows outside the picture give no band, and
// a picture cut short fails before the cut.
TEST(Embedded, BandsReadRowByRowAreOneDecodesRows) {
    struct Band {
        int first, count;
    };
    const Band bands[] = {{0, 1}, {0, 40}, {15, 2}, {16, 16}, {333, 97}, {1000, 24}, {1023, 1}};
    for (const char* name : {"day2048", "night2048", "water2048", "day4096"}) {
        for (const int bits : {24, 8}) {
            SCOPED_TRACE(testing::Message() << name << " " << bits << " bits");
            plat::BitmapInfoHeader header{};
            header.biSize = sizeof header;
            ASSERT_GT(plat::GetJpegResourceBits(nullptr, name, "JPEG", &header, nullptr), 0);
            const int width = header.biWidth, height = -header.biHeight;
            const size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4, rowBytes = size_t(width) * bits / 8;
            header.biBitCount = uint16_t(bits);
            header.biSizeImage = uint32_t(stride * size_t(height));
            std::vector<uint8_t> whole(stride * size_t(height));
            ASSERT_EQ(plat::GetJpegResourceBits(nullptr, name, "JPEG", &header, whole.data()), height);
            std::vector<uint8_t> row(rowBytes + 1, 0x5A);
            for (const Band& b : bands) {
                plat::JpegRows* rows = plat::OpenJpegResourceRows(nullptr, name, "JPEG", bits, b.first, b.count);
                ASSERT_NE(rows, nullptr) << b.first;
                int differ = 0;
                for (int y = b.first; y < b.first + b.count; ++y) {
                    ASSERT_TRUE(plat::ReadJpegResourceRow(rows, row.data())) << y;
                    differ += std::memcmp(row.data(), whole.data() + size_t(y) * stride, rowBytes) != 0;
                }
                EXPECT_EQ(differ, 0) << b.first;
                EXPECT_EQ(row[rowBytes], 0x5A);
                EXPECT_FALSE(plat::ReadJpegResourceRow(rows, row.data())) << "past the band at " << b.first;
                plat::CloseJpegResourceRows(rows);
            }
            EXPECT_EQ(plat::OpenJpegResourceRows(nullptr, name, "JPEG", bits, height - 2, 3), nullptr);
            EXPECT_EQ(plat::OpenJpegResourceRows(nullptr, name, "JPEG", bits, -1, 2), nullptr);
            EXPECT_EQ(plat::OpenJpegResourceRows(nullptr, name, "JPEG", 16, 0, 2), nullptr);
        }
    }
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(portable::FindEmbedded("day2048", "JPEG", &bytes, &size));
    const std::vector<uint8_t> cut(bytes, bytes + size / 2);
    portable::OverrideEmbedded("day2048", "JPEG", cut.data(), uint32_t(cut.size()));
    plat::JpegRows* rows = plat::OpenJpegResourceRows(nullptr, "day2048", "JPEG", 24, 600, 200);
    std::vector<uint8_t> row(2048 * 3);
    bool read = rows != nullptr;
    for (int y = 0; read && y < 200; ++y) read = plat::ReadJpegResourceRow(rows, row.data());
    EXPECT_FALSE(read) << "a band past the cut read in full";
    plat::CloseJpegResourceRows(rows);
    portable::ClearEmbeddedOverride();
}

}  // namespace
