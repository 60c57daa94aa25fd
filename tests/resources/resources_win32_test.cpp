// resources_win32_test.cpp - what windres makes of terralume.rc: dialog 2003
// as the dialog definitions lay it out, the version block, icon 100 and the
// application manifest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/resources/dialog_expected.h"
#include "platform/platform.h"

using namespace plat;

namespace {

const char* const RT_ICON_GROUP = IntResource(14);
const char* const RT_DIALOG = IntResource(5);
const char* const RT_VERSION = IntResource(16);
const char* const RT_MANIFEST = IntResource(24);

// Reads a dialog template (DLGTEMPLATE and its items) in order.
struct Reader {
    const uint8_t* p;
};

uint16_t Word(Reader* r) {
    uint16_t v = uint16_t(r->p[0] | r->p[1] << 8);
    r->p += 2;
    return v;
}

uint32_t Dword(Reader* r) {
    uint32_t lo = Word(r);
    return lo | uint32_t(Word(r)) << 16;
}

// A text, or for an ordinal "#" and its number.
std::string TextOrOrdinal(Reader* r) {
    uint16_t first = Word(r);
    if (first == 0xFFFF) return "#" + std::to_string(Word(r));
    std::string s;
    for (uint16_t c = first; c != 0; c = Word(r)) s += char(c);
    return s;
}

void AlignDword(Reader* r, const uint8_t* start) {
    while ((r->p - start) % 4) ++r->p;
}

TEST(Win32Resources, ConfigureDialogTemplateMatchesTheDefinitions) {
    ResourceInfo info = FindResourceA(nullptr, IntResource(2003), RT_DIALOG);
    ASSERT_NE(info, nullptr);
    ResourceData data = LoadResource(nullptr, info);
    const uint8_t* start = static_cast<const uint8_t*>(LockResource(data));
    Reader r{start};
    EXPECT_EQ(Dword(&r), ExpectedDialogStyle);
    Dword(&r);  // extended style
    uint16_t count = Word(&r);
    ASSERT_EQ(count, ExpectedControlCount);
    EXPECT_EQ(int16_t(Word(&r)), ExpectedDialogX);
    EXPECT_EQ(int16_t(Word(&r)), ExpectedDialogY);
    EXPECT_EQ(int16_t(Word(&r)), ExpectedDialogWidth);
    EXPECT_EQ(int16_t(Word(&r)), ExpectedDialogHeight);
    EXPECT_EQ(TextOrOrdinal(&r), "");  // no menu
    EXPECT_EQ(TextOrOrdinal(&r), "");  // the standard dialog class
    EXPECT_EQ(TextOrOrdinal(&r), "Terralume Screen Saver");
    EXPECT_EQ(Word(&r), 8);
    EXPECT_EQ(TextOrOrdinal(&r), "Helv");
    for (int k = 0; k < count; ++k) {
        const ExpectedControl& e = ExpectedControls[k];
        AlignDword(&r, start);
        EXPECT_EQ(Dword(&r), e.style) << k;
        Dword(&r);
        EXPECT_EQ(int16_t(Word(&r)), e.x) << k;
        EXPECT_EQ(int16_t(Word(&r)), e.y) << k;
        EXPECT_EQ(int16_t(Word(&r)), e.width) << k;
        EXPECT_EQ(int16_t(Word(&r)), e.height) << k;
        EXPECT_EQ(int16_t(Word(&r)), e.id) << k;
        std::string className = TextOrOrdinal(&r);
        std::string expectedClass = std::strcmp(e.className, "Button") == 0 ? "#128" : "#130";
        if (className[0] != '#') {  // a class given by name
            for (char& c : className) c = char(std::tolower(c));
            expectedClass = e.className;
            for (char& c : expectedClass) c = char(std::tolower(c));
        }
        EXPECT_EQ(className, expectedClass) << k;
        std::string text = TextOrOrdinal(&r);
        if (e.text) {
            EXPECT_EQ(text, e.text) << k;
        } else {
            EXPECT_EQ(text.substr(0, std::strlen(ExpectedAboutLines[0]) + 1),
                      std::string(ExpectedAboutLines[0]) + "\n");
            EXPECT_NE(text.find("NASA Blue Marble"), std::string::npos);
            EXPECT_NE(text.find("NASA city lights"), std::string::npos);
            EXPECT_NE(text.find(ExpectedAboutLines[AboutLineCount - 1]), std::string::npos);
        }
        r.p += Word(&r);  // creation data
    }
    FreeResource(data);
}

TEST(Win32Resources, VersionAndIconArePresent) {
    ResourceInfo version = FindResourceA(nullptr, IntResource(1), RT_VERSION);
    ASSERT_NE(version, nullptr);
    ResourceData data = LoadResource(nullptr, version);
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(data));
    uint32_t size = SizeofResource(nullptr, version);
    // "Terralume Screen Saver" as UTF-16 somewhere in the block.
    std::string narrow;
    for (uint32_t k = 0; k + 1 < size; k += 2) narrow += char(bytes[k]);
    EXPECT_NE(narrow.find("ProductName"), std::string::npos);
    EXPECT_NE(narrow.find("Terralume Screen Saver"), std::string::npos);
    EXPECT_NE(narrow.find("3.3"), std::string::npos);
    FreeResource(data);

    ResourceInfo icon = FindResourceA(nullptr, IntResource(100), RT_ICON_GROUP);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, icon), 6u + 3u * 14u);  // three images: 16, 32 and 48 pixels
}

// The manifest Windows reads at process start (resource 1): the program is
// aware of each monitor's DPI, per-monitor v2 first, with the older forms
// for the systems before it.
TEST(Win32Resources, ManifestDeclaresPerMonitorDpiAwareness) {
    ResourceInfo info = FindResourceA(nullptr, IntResource(1), RT_MANIFEST);
    ASSERT_NE(info, nullptr);
    ResourceData data = LoadResource(nullptr, info);
    const std::string manifest(static_cast<const char*>(LockResource(data)),
                               SizeofResource(nullptr, info));
    FreeResource(data);
    EXPECT_EQ(manifest.rfind("<?xml", 0), 0u);
    // The text of the element named, with the namespace it must carry.
    auto element = [&](const std::string& name, const std::string& space) {
        const std::string open = "<" + name + " xmlns=\"" + space + "\">";
        const size_t from = manifest.find(open);
        if (from == std::string::npos) return std::string("(missing)");
        const size_t to = manifest.find("</" + name + ">", from);
        return manifest.substr(from + open.size(), to - from - open.size());
    };
    EXPECT_EQ(element("dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings"),
              "PerMonitorV2, PerMonitor");
    EXPECT_EQ(element("dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings"), "true/pm");
    EXPECT_NE(manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"),
              std::string::npos);
    EXPECT_NE(manifest.find("</assembly>"), std::string::npos);
}

}  // namespace
