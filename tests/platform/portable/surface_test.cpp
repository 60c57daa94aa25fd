// surface_test.cpp - what the portable backend adds to GDI's pixel rules:
// its windows and their damage, the display's depth, the stretch failure on
// request, live object counts, the embedded pictures, and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/embedded.h"
#include "platform/portable/portable.h"
#include "tests/platform/surface_fixtures.h"

using namespace plat;
using namespace fixtures;

// ---------------------------------------------------------------------------
// Objects and surfaces

TEST(Surface, LiveObjectCountFollowsEveryKind) {
    const int before = portable::LiveObjectCount();
    Surface dc = CreateCompatibleDC(nullptr);
    Bitmap bitmap = CreateCompatibleBitmap(dc, 3, 3);
    Pen pen = CreatePen(PS_SOLID, 1, 0);
    Brush brush = CreateSolidBrush(0);
    LogPalette log{0x300, 1, {}};
    Palette palette = CreatePalette(&log);
    std::vector<uint8_t> colour(32 * 32 * 4), mask(32 * 4);
    Icon icon = CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), colour.data());
    MemoryBlock block = GlobalAlloc(GMEM_MOVEABLE, 10);
    EXPECT_EQ(portable::LiveObjectCount(), before + 7);
    Window window = portable::CreateSoftwareWindow(4, 4, nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before + 7);  // the window's surface is part of it
    portable::DestroySoftwareWindow(window);
    EXPECT_EQ(DeleteDC(dc), 1);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(DeleteObject(pen), 1);
    EXPECT_EQ(DeleteObject(brush), 1);
    EXPECT_EQ(DeleteObject(palette), 1);
    EXPECT_EQ(DestroyIcon(icon), 1);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(portable::LiveObjectCount(), before);
}

// Cases the software surface answers as Windows documents them, where Wine's
// GDI answers otherwise (so they are not among the shared pixel rules).
TEST(Surface, SelectedObjectsStayAndOddArgumentsAreRefused) {
    Canvas c = MakeCanvas(3, 2);
    EXPECT_EQ(DeleteObject(c.bitmap), 0);  // selected: not deleted
    Pen pen = CreatePen(PS_SOLID, 1, 0);
    Pen first = SelectObject(c.dc, pen);
    EXPECT_EQ(DeleteObject(pen), 0);
    SelectObject(c.dc, first);
    EXPECT_EQ(DeleteObject(pen), 1);
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
        EXPECT_EQ(SetPixel(c.dc, x, y, 0), Invalid);

    // A palette index past the palette's end shows black.
    Picture p = MakePicture(2, 1, false, [](int x, int) { return x; });
    p.header.biClrUsed = 2;
    const uint16_t index[2] = {1, 25};
    std::memcpy(p.table, index, sizeof index);
    LogPalette log{0x300, 10, {}};
    for (int i = 0; i < 10; ++i) log.palPalEntry[i] = {uint8_t(10 + i), 20, 30, PC_NOCOLLAPSE};
    Palette palette = CreatePalette(&log);
    Palette previous = SelectPalette(c.dc, palette, 0);
    StretchDIBits(c.dc, 0, 0, 2, 1, 0, 0, 2, 1, p.bits.data(), Header(p), DIB_PAL_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Rgb(11, 20, 30));
    EXPECT_EQ(GetPixel(c.dc, 1, 0), Rgb(0, 0, 0));
    SelectPalette(c.dc, previous, 0);
    EXPECT_EQ(DeleteObject(palette), 1);

    // Icons come in the display's 32-bit format only.
    std::vector<uint8_t> mask(32 * 4), colour(32 * 32 * 4);
    EXPECT_EQ(CreateIcon(nullptr, 32, 32, 1, 8, mask.data(), colour.data()), nullptr);
    FreeCanvas(c);
}

TEST(Surface, WindowSurfaceKeepsItsSettingsBetweenGetDC) {
    Window window = portable::CreateSoftwareWindow(8, 6, nullptr);
    Surface dc = GetDC(window);
    Pen pen = CreatePen(PS_SOLID, 1, Rgb(255, 0, 0));
    Pen first = SelectObject(dc, pen);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    Surface again = GetDC(window);
    EXPECT_EQ(again, dc);
    EXPECT_EQ(SelectObject(again, first), pen);
    EXPECT_EQ(DeleteObject(pen), 1);
    EXPECT_EQ(DeleteDC(dc), 0);  // a window's surface is not deleted
    Rect client{};
    EXPECT_EQ(GetClientRect(window, &client), 1);
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 8);
    EXPECT_EQ(client.bottom, 6);
    Bitmap bitmap = CreateCompatibleBitmap(dc, 1, 1);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // not a memory surface
    EXPECT_EQ(DeleteObject(bitmap), 1);
    portable::DestroySoftwareWindow(window);
    EXPECT_EQ(GetDC(window), nullptr);
}

TEST(Surface, DeviceCapsReportTheDisplayDepth) {
    Surface dc = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    for (int depth : {8, 4, 1, 32}) {
        portable::SetDisplayDepth(depth);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), depth);
    }
    // The pixels stay 32-bit whatever the depth.
    portable::SetDisplayDepth(1);
    Canvas c = MakeCanvas(2, 1);
    SetPixel(c.dc, 0, 0, Rgb(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Rgb(1, 2, 3));
    FreeCanvas(c);
    portable::SetDisplayDepth(32);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), Rgb(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), Rgb(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Device-independent bitmaps

TEST(Surface, StretchFailsOnlyWhereAskedTo) {
    Picture p = MakePicture(200, 2, false, [](int x, int) { return x & 0x7F; });
    Canvas c = MakeCanvas(50, 2);
    portable::FailStretchWiderThan(100);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 50, 2, 0, 0, 101, 2, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), -1);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Ground);  // a failed stretch draws nothing
    portable::FailStretchWiderThan(100, 0);   // a failure reported as no lines drawn
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 50, 2, 0, 0, 101, 2, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Ground);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 50, 2, 0, 0, 100, 2, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), 2);
    portable::FailStretchWiderThan(0);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 50, 2, 0, 0, 200, 2, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), 2);
    FreeCanvas(c);
}

// ---------------------------------------------------------------------------
// Bitmaps, icons and memory blocks

// The embedded pictures load as 32-bit bitmaps, each pixel the colour-table
// entry of its value, rows top first.
TEST(Surface, LoadBitmapConvertsTheEmbeddedPicture) {
    struct Case {
        const char* name;
        int width, height, bitCount;
    };
    const Case cases[] = {{"moonicon", 32, 32, 4}, {"earth", 2048, 1024, 8}};
    for (const Case& k : cases) {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(portable::FindEmbedded(k.name, RT_BITMAP, &bytes, &size)) << k.name;
        BitmapInfoHeader header;
        std::memcpy(&header, bytes, sizeof header);
        ASSERT_EQ(header.biBitCount, k.bitCount);
        const int before = portable::LiveObjectCount();
        Bitmap bitmap = LoadBitmapA(nullptr, k.name);
        ASSERT_NE(bitmap, nullptr) << k.name;
        EXPECT_EQ(portable::LiveObjectCount(), before + 1);
        BitmapObject object{};
        GetObjectA(bitmap, sizeof object, &object);
        EXPECT_EQ(object.bmWidth, k.width);
        EXPECT_EQ(object.bmHeight, k.height);
        std::vector<uint8_t> bits(size_t(k.width) * k.height * 4);
        EXPECT_EQ(GetBitmapBits(bitmap, long(bits.size()), bits.data()), long(bits.size()));
        const unsigned colours = header.biClrUsed ? header.biClrUsed : 1u << k.bitCount;
        const uint8_t* table = bytes + header.biSize;
        const uint8_t* pixels = table + 4 * colours;
        const int stride = (k.width * k.bitCount + 31) / 32 * 4;
        int mismatches = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                const uint8_t* row = pixels + size_t(k.height - 1 - y) * stride;
                const int v = k.bitCount == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
                const uint8_t* got = bits.data() + 4 * (size_t(y) * k.width + x);
                mismatches += std::memcmp(got, table + 4 * v, 3) != 0 || got[3] != 0;
            }
        EXPECT_EQ(mismatches, 0) << k.name;
        EXPECT_EQ(DeleteObject(bitmap), 1);
        EXPECT_EQ(portable::LiveObjectCount(), before);
    }
    EXPECT_EQ(LoadBitmapA(nullptr, "no such picture"), nullptr);
}

// ---------------------------------------------------------------------------
// Windows and damage

TEST(Surface, DamageIsTheSmallestRectangleChangedSinceTheLastCall) {
    Window window = portable::CreateSoftwareWindow(40, 30, nullptr);
    Surface dc = GetDC(window);
    Rect damage{};
    EXPECT_FALSE(portable::TakeDamage(window, &damage));

    struct Step {
        int kind;          // 0 fill, 1 invert, 2 pixel, 3 line
        Rect area;         // what the call is given
    };
    struct Case {
        std::vector<Step> steps;
        Rect damage;
    };
    const Case cases[] = {
        {{{0, {2, 3, 10, 8}}}, {2, 3, 10, 8}},
        {{{0, {2, 3, 10, 8}}, {2, {30, 1, 0, 0}}}, {2, 1, 31, 8}},
        {{{0, {-5, -5, 100, 4}}}, {0, 0, 40, 4}},   // clipped
        {{{1, {35, 25, 10, 10}}}, {35, 25, 40, 30}},
        {{{3, {5, 5, 9, 7}}}, {5, 5, 9, 7}},         // line (5,5)-(9,7): its last point is not drawn
        {{{0, {50, 50, 60, 60}}}, {0, 0, 0, 0}},     // off the window: no damage
    };
    Brush brush = CreateSolidBrush(Rgb(9, 9, 9));
    Pen pen = CreatePen(PS_SOLID, 1, Rgb(255, 0, 0));
    Pen oldPen = SelectObject(dc, pen);
    for (const Case& k : cases) {
        for (const Step& s : k.steps) {
            if (s.kind == 0) FillRect(dc, &s.area, brush);
            if (s.kind == 1) BitBlt(dc, s.area.left, s.area.top, s.area.right, s.area.bottom, nullptr, 0, 0, DSTINVERT);
            if (s.kind == 2) SetPixel(dc, s.area.left, s.area.top, Rgb(1, 1, 1));
            if (s.kind == 3) {
                const Point line[2] = {{s.area.left, s.area.top}, {s.area.right, s.area.bottom}};
                Polyline(dc, line, 2);
            }
        }
        const bool any = k.damage.right > k.damage.left;
        ASSERT_EQ(portable::TakeDamage(window, &damage), any);
        if (!any) continue;
        EXPECT_EQ(damage.left, k.damage.left);
        EXPECT_EQ(damage.top, k.damage.top);
        EXPECT_EQ(damage.right, k.damage.right);
        EXPECT_EQ(damage.bottom, k.damage.bottom);
        EXPECT_FALSE(portable::TakeDamage(window, &damage));
    }
    // Drawing on a memory surface damages no window.
    Canvas c = MakeCanvas(4, 4);
    const Rect all{0, 0, 4, 4};
    FillRect(c.dc, &all, brush);
    EXPECT_FALSE(portable::TakeDamage(window, &damage));
    // Copying it onto the window damages the copy's place.
    BitBlt(dc, 10, 12, 4, 4, c.dc, 0, 0, SRCCOPY);
    ASSERT_TRUE(portable::TakeDamage(window, &damage));
    EXPECT_EQ(damage.left, 10);
    EXPECT_EQ(damage.bottom, 16);
    FreeCanvas(c);

    portable::ResizeSoftwareWindow(window, 20, 10);
    ASSERT_TRUE(portable::TakeDamage(window, &damage));
    EXPECT_EQ(damage.right, 20);
    EXPECT_EQ(damage.bottom, 10);
    const portable::Framebuffer frame = portable::WindowPixels(window);
    EXPECT_EQ(frame.width, 20);
    EXPECT_EQ(frame.height, 10);
    EXPECT_EQ(frame.pixels[0], 0u);  // cleared to black

    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
    portable::DestroySoftwareWindow(window);
}

// Clearing the whole window rewrites only what earlier calls may have
// changed; whatever they drew, the window is then wholly the fill colour and
// the damage is what the clear changed.
TEST(Surface, ClearingTheWindowAfterAnyDrawingLeavesOnlyTheFill) {
    Picture picture = MakePicture(13, 11, false, [](int x, int y) { return 16 * y + x + 1; });
    std::vector<uint8_t> mask(32 * 4, 0), colour(32 * 32 * 4, 0x7F);
    Icon icon = CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), colour.data());
    Canvas source = MakeCanvas(6, 6, Rgb(1, 2, 3));
    Pen pen = CreatePen(PS_SOLID, 1, Rgb(255, 255, 0));
    Brush blue = CreateSolidBrush(Rgb(0, 0, 255));
    struct Case {
        int kind;
        Rect drawn;  // what the call changes
    };
    const Case cases[] = {
        {0, {3, 4, 30, 20}},    // stretch
        {1, {7, 9, 8, 10}},     // one pixel
        {2, {50, 40, 60, 50}},  // icon over the bottom-right corner
        {3, {2, 2, 12, 7}},     // a line from (2, 2) to (12, 7)
        {4, {20, 5, 26, 11}},   // a copy
        {5, {0, 10, 60, 12}},   // a fill of whole rows
        {6, {0, 0, 0, 0}},      // nothing: the clear changes nothing
    };
    Window window = portable::CreateSoftwareWindow(60, 50, nullptr);
    Surface dc = GetDC(window);
    SelectObject(dc, pen);
    const Rect all{0, 0, 60, 50};
    Rect damage{};
    for (const Case& k : cases) {
        portable::TakeDamage(window, &damage);
        if (k.kind == 0)
            StretchDIBits(dc, 3, 4, 27, 16, 0, 0, 13, 11, picture.bits.data(), Header(picture),
                          DIB_RGB_COLORS, SRCCOPY);
        if (k.kind == 1) SetPixel(dc, 7, 9, Rgb(255, 255, 255));
        if (k.kind == 2) DrawIcon(dc, 50, 40, icon);
        if (k.kind == 3) {
            const Point line[2] = {{2, 2}, {12, 7}};
            Polyline(dc, line, 2);
        }
        if (k.kind == 4) BitBlt(dc, 20, 5, 6, 6, source.dc, 0, 0, SRCCOPY);
        if (k.kind == 5) {
            const Rect band{0, 10, 60, 12};
            FillRect(dc, &band, blue);
        }
        portable::TakeDamage(window, &damage);
        FillRect(dc, &all, GetStockObject(BLACK_BRUSH));
        const bool any = k.drawn.right > k.drawn.left;
        ASSERT_EQ(portable::TakeDamage(window, &damage), any) << "case " << k.kind;
        if (any) {
            EXPECT_EQ(damage.left, k.drawn.left) << "case " << k.kind;
            EXPECT_EQ(damage.top, k.drawn.top) << "case " << k.kind;
            EXPECT_EQ(damage.right, k.drawn.right) << "case " << k.kind;
            EXPECT_EQ(damage.bottom, k.drawn.bottom) << "case " << k.kind;
        }
        const portable::Framebuffer frame = portable::WindowPixels(window);
        for (int i = 0; i < 60 * 50; ++i) ASSERT_EQ(frame.pixels[i], 0u) << "case " << k.kind << " pixel " << i;
    }
    // A clear in another colour rewrites everything.
    FillRect(dc, &all, blue);
    ASSERT_TRUE(portable::TakeDamage(window, &damage));
    EXPECT_EQ(damage.right - damage.left, 60);
    EXPECT_EQ(damage.bottom - damage.top, 50);
    EXPECT_EQ(GetPixel(dc, 59, 49), Rgb(0, 0, 255));
    portable::DestroySoftwareWindow(window);
    DeleteObject(pen);
    DeleteObject(blue);
    DestroyIcon(icon);
    FreeCanvas(source);
}

TEST(Surface, WindowPixelsAreRgbAndMessagesReachTheProcedure) {
    static unsigned lastMessage = 0;
    auto proc = [](Window, unsigned message, uintptr_t, intptr_t) -> intptr_t {
        lastMessage = message;
        return 42;
    };
    Window window = portable::CreateSoftwareWindow(3, 2, proc);
    EXPECT_EQ(portable::SendMessage(window, WM_TIMER, 200, 0), 42);
    EXPECT_EQ(lastMessage, WM_TIMER);
    SetPixel(GetDC(window), 2, 1, Rgb(0x11, 0x22, 0x33));
    const portable::Framebuffer frame = portable::WindowPixels(window);
    EXPECT_EQ(frame.stride, 3);
    EXPECT_EQ(frame.pixels[1 * frame.stride + 2], 0x00112233u);
    portable::DestroySoftwareWindow(window);
    Window empty = portable::CreateSoftwareWindow(0, 0, nullptr);
    ASSERT_NE(empty, nullptr);
    Rect client{1, 1, 1, 1};
    GetClientRect(empty, &client);
    EXPECT_EQ(client.right, 0);
    const Rect all{0, 0, 10, 10};
    EXPECT_EQ(FillRect(GetDC(empty), &all, GetStockObject(BLACK_BRUSH)), 1);
    portable::DestroySoftwareWindow(empty);
}

TEST(Surface, DestroyedWindowTakesItsTimersAlong) {
    Window window = portable::CreateSoftwareWindow(2, 2, nullptr);
    ASSERT_EQ(SetTimer(window, 200, 1000, nullptr), 200u);
    EXPECT_GE(portable::MillisecondsToNextTimer(window), 0);
    portable::DestroySoftwareWindow(window);
    EXPECT_EQ(KillTimer(window, 200), 0);  // the timer went with the window
}

// ---------------------------------------------------------------------------
// Text

namespace {

int LineHeightAt(int pixelSize, int screenHeight) {
    portable::SetFontSize(pixelSize, screenHeight);
    TextMetric metric{};
    EXPECT_EQ(GetTextMetricsA(GetDC(nullptr), &metric), 1);
    EXPECT_GE(metric.tmExternalLeading, 0);
    return metric.tmHeight;
}

int TextWidth(Surface dc, const char* text) {
    Rect r{0, 0, 0, 0};
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | 0x0400 /* DT_CALCRECT */);
    return r.right;
}

}  // namespace

TEST(Text, LineHeightFollowsThePixelSizeOrTheScreen) {
    const int small = LineHeightAt(12, 0);
    EXPECT_GE(small, 12);
    EXPECT_LE(small, 16);
    EXPECT_EQ(LineHeightAt(0, 600), small);  // the 12-pixel floor
    EXPECT_EQ(LineHeightAt(0, 0), small);
    const int hd = LineHeightAt(0, 1080);
    const int uhd = LineHeightAt(0, 2160);
    EXPECT_EQ(LineHeightAt(18, 0), hd);
    EXPECT_GT(hd, small);
    EXPECT_GE(uhd, 36);
    EXPECT_LE(uhd, 48);
    // An unknown family still gives a face (fontconfig's substitute).
    portable::SetFontPattern("No Such Family At All");
    EXPECT_GT(LineHeightAt(18, 0), 0);
    portable::SetFontPattern(nullptr);
    portable::SetFontSize(0, 0);
}

TEST(Text, DrawnLinePaintsOnlyItsCellsCentredOnTheBottom) {
    portable::SetFontSize(18, 0);
    const char* text = "   2:07:09 PM Pacific Daylight Time Wednesday 7/05/2006   ";
    struct Case {
        Rect rect;
        unsigned extra;  // DT_NOCLIP or 0
    };
    const Case cases[] = {
        {{20, 10, 580, 40}, DT_NOCLIP},    // wider than the text
        {{250, 30, 350, 60}, DT_NOCLIP},   // narrower: reaches out on both sides
        {{-300, 5, 100, 35}, DT_NOCLIP},   // over the surface's left edge
        {{250, 30, 350, 60}, 0},           // clipped to the rectangle
    };
    for (const Case& k : cases) {
        Window window = portable::CreateSoftwareWindow(600, 70, nullptr);
        Surface dc = GetDC(window);
        const Rect all{0, 0, 600, 70};
        Brush white = CreateSolidBrush(Rgb(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
        Rect damage{};
        portable::TakeDamage(window, &damage);
        TextMetric metric{};
        GetTextMetricsA(dc, &metric);
        const int width = TextWidth(dc, text);
        ASSERT_GT(width, 200);

        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Rgb(0, 0, 0));
        SetTextColor(dc, Rgb(0, 255, 0));
        Rect rect = k.rect;
        EXPECT_EQ(DrawTextA(dc, text, -1, &rect, DT_SINGLELINE | DT_BOTTOM | DT_CENTER | k.extra),
                  k.rect.bottom - k.rect.top);

        int x0 = k.rect.left + (k.rect.right - k.rect.left - width) / 2, x1 = x0 + width;
        int y0 = k.rect.bottom - metric.tmHeight, y1 = k.rect.bottom;
        if (!(k.extra & DT_NOCLIP)) {
            x0 = std::max(x0, int(k.rect.left));
            x1 = std::min(x1, int(k.rect.right));
            y0 = std::max(y0, int(k.rect.top));
        }
        x0 = std::max(x0, 0);
        x1 = std::min(x1, 600);
        bool fullGreen = false;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 600; ++x) {
                const ColorRef p = GetPixel(dc, x, y);
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (!inside) {
                    ASSERT_EQ(p, Rgb(255, 255, 255)) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(RedOf(p), 0u) << x << "," << y;  // black behind green
                ASSERT_EQ(BlueOf(p), 0u) << x << "," << y;
                fullGreen = fullGreen || GreenOf(p) == 255;
            }
        EXPECT_TRUE(fullGreen);
        ASSERT_TRUE(portable::TakeDamage(window, &damage));
        EXPECT_EQ(damage.left, x0);
        EXPECT_EQ(damage.top, y0);
        EXPECT_EQ(damage.right, x1);
        EXPECT_EQ(damage.bottom, y1);
        portable::DestroySoftwareWindow(window);
    }
    portable::SetFontSize(0, 0);
}

TEST(Text, TransparentTextChangesOnlyItsGlyphsAndSettingsPersist) {
    portable::SetFontSize(18, 0);
    Window window = portable::CreateSoftwareWindow(200, 40, nullptr);
    Surface dc = GetDC(window);
    EXPECT_EQ(SetBkMode(dc, 1 /* TRANSPARENT */), OPAQUE);
    SetTextColor(dc, Rgb(0, 255, 0));
    SetBkColor(dc, Rgb(9, 9, 9));
    Rect rect{0, 0, 200, 30};
    DrawTextA(dc, "Il", -1, &rect, DT_SINGLELINE | DT_BOTTOM | DT_CENTER | DT_NOCLIP);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) {
            const ColorRef p = GetPixel(dc, x, y);
            if (p == Rgb(0, 0, 0)) continue;
            ++changed;
            EXPECT_EQ(RedOf(p), 0u);   // glyph pixels over black: shades of green only
            EXPECT_EQ(BlueOf(p), 0u);
        }
    EXPECT_GT(changed, 10);
    EXPECT_LT(changed, TextWidth(dc, "Il") * 22);
    ReleaseDC(window, dc);
    Surface again = GetDC(window);
    EXPECT_EQ(SetTextColor(again, 0), Rgb(0, 255, 0));
    EXPECT_EQ(SetBkColor(again, 0), Rgb(9, 9, 9));
    EXPECT_EQ(SetBkMode(again, OPAQUE), 1);
    portable::DestroySoftwareWindow(window);
    portable::SetFontSize(0, 0);
}

// Transparent text is each channel of the ground blended with the ink by the
// glyph's coverage, (ground * (255 - a) + ink * a) / 255 rounded to nearest,
// whole or cut by the rectangle, in the stock font and in one of CreateFontA,
// over every shade of ground, the ink itself among them. The coverage is read
// from white drawn over black, where the blend gives it as it stands.
TEST(Text, TransparentGlyphsBlendByTheirCoverageExactly) {
    portable::SetFontSize(18, 0);
    constexpr int W = 61, H = 47;
    const ColorRef ink = Rgb(200, 40, 121);
    auto ground = [&](int x, int y) {
        return (x + y) % 7 == 0 ? ink : Rgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y * 3) & 255);
    };
    auto blend = [](unsigned d, unsigned i, unsigned a) { return (d * (255 - a) + i * a + 127) / 255; };
    Window window = portable::CreateSoftwareWindow(W, H, nullptr);
    Surface dc = GetDC(window);
    SetBkMode(dc, TRANSPARENT);
    Font big = CreateFontA(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, 0, "DejaVu Sans");
    ASSERT_NE(big, nullptr);
    Font stock = SelectObject(dc, big);
    const struct {
        bool stock;
        const char* text;  // one glyph: no two glyphs cover a pixel
        Rect rect;
        unsigned format;
    } cases[] = {
        {true, "W", {0, 0, W, 44}, DT_CENTER | DT_BOTTOM | DT_NOCLIP},
        {true, "g", {0, 0, W, 44}, DT_CENTER | DT_BOTTOM | DT_NOCLIP},
        {false, "W", {0, 0, W, 44}, DT_CENTER | DT_BOTTOM | DT_NOCLIP},
        {false, "\xe2\x82\xac", {0, 0, W, 44}, DT_CENTER | DT_BOTTOM | DT_NOCLIP},  // beyond Latin-1
        {false, "@", {27, 11, 40, 38}, DT_CENTER | DT_BOTTOM},                         // cut by the rectangle
        {false, "8", {-8, -9, 30, 25}, DT_NOCLIP},                                     // cut by the surface
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SelectObject(dc, c.stock ? stock : big);
        const Rect all{0, 0, W, H};
        Brush black = CreateSolidBrush(Rgb(0, 0, 0));
        FillRect(dc, &all, black);
        DeleteObject(black);
        SetTextColor(dc, Rgb(255, 255, 255));
        Rect rect = c.rect;
        DrawTextA(dc, c.text, -1, &rect, DT_SINGLELINE | c.format);
        std::vector<unsigned> cover(W * H);
        int full = 0, partial = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ColorRef p = GetPixel(dc, x, y);
                ASSERT_TRUE(RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p)) << x << "," << y;
                cover[y * W + x] = RedOf(p);
                full += RedOf(p) == 255;
                partial += RedOf(p) > 0 && RedOf(p) < 255;
            }
        EXPECT_GT(full, 5);
        EXPECT_GT(partial, 5);

        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) SetPixel(dc, x, y, ground(x, y));
        SetTextColor(dc, ink);
        rect = c.rect;
        DrawTextA(dc, c.text, -1, &rect, DT_SINGLELINE | c.format);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const ColorRef d = ground(x, y), p = GetPixel(dc, x, y);
                const unsigned a = cover[y * W + x];
                ASSERT_EQ(p, Rgb(blend(RedOf(d), RedOf(ink), a), blend(GreenOf(d), GreenOf(ink), a),
                                 blend(BlueOf(d), BlueOf(ink), a)))
                    << x << "," << y << " coverage " << a;
            }
    }
    SelectObject(dc, stock);
    ReleaseDC(window, dc);
    portable::DestroySoftwareWindow(window);
    EXPECT_EQ(DeleteObject(big), 1);
    portable::SetFontSize(0, 0);
}

// Text of the "A" calls is UTF-8 here: a character is a valid sequence, a
// byte that begins none is one character by itself.
TEST(Text, CharactersAreUtf8Sequences) {
    const struct {
        const char* text;
        int bytes;  // of its first character
    } cases[] = {
        {"", 0},                      // the terminator stays
        {"a", 1},
        {"\xc3\xa9x", 2},             // e acute
        {"\xe2\x82\xac", 3},          // the euro sign
        {"\xf0\x9f\x8c\x8d", 4},      // a globe, beyond 16 bits
        {"\xe2\x82", 1},              // a sequence cut by the terminator
        {"\xe2\x82x", 1},             // and by another character
        {"\x80", 1},                  // a continuation byte alone
        {"\xc0\xaf", 1},              // an overlong form
        {"\xed\xa0\x80", 1},          // a surrogate
        {"\xf4\x90\x80\x80", 1},      // beyond U+10FFFF
        {"\xe9t\xe9", 1},             // Latin-1 text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharNextA(c.text) - c.text, c.bytes);
    }
}

// A UTF-8 sequence draws its character: the e acute of "\xc3\xa9" is the
// same glyph as the Latin-1 byte 0xE9 that begins no sequence.
TEST(Text, Utf8DrawsItsCharacterAndOtherBytesTheirLatin1One) {
    portable::SetFontSize(18, 0);
    auto pixels = [](const char* text) {
        Window window = portable::CreateSoftwareWindow(80, 30, nullptr);
        Surface dc = GetDC(window);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, Rgb(0, 0, 0));
        SetTextColor(dc, Rgb(0, 255, 0));
        Rect rect{0, 0, 80, 30};
        DrawTextA(dc, text, -1, &rect, DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
        std::vector<ColorRef> out;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) out.push_back(GetPixel(dc, x, y));
        portable::DestroySoftwareWindow(window);
        return out;
    };
    Surface screen = GetDC(nullptr);
    EXPECT_EQ(TextWidth(screen, "Z\xc3\xa9"), TextWidth(screen, "Z\xe9"));
    EXPECT_EQ(pixels("Z\xc3\xa9"), pixels("Z\xe9"));
    EXPECT_NE(pixels("Z\xc3\xa9"), pixels("Z\xc3"));
    // The euro sign is one glyph: as wide as its own advance, not three.
    EXPECT_EQ(TextWidth(screen, "\xe2\x82\xac\xe2\x82\xac"), 2 * TextWidth(screen, "\xe2\x82\xac"));
    EXPECT_LT(TextWidth(screen, "\xe2\x82\xac"), TextWidth(screen, "\xe2\xac"));
    ReleaseDC(nullptr, screen);
    portable::SetFontSize(0, 0);
}

// Fonts made by CreateFontA: a positive height is the cell height (the
// largest size whose line fits in it), a negative one the pixel size, 0 the
// stock font's; the stock font stands for "none selected"; a selected font
// is not deleted; a surface that goes away lets go of its font.
TEST(Text, FontsByCellOrPixelHeight) {
    portable::SetFontSize(18, 0);
    const int objects = portable::LiveObjectCount();
    Window window = portable::CreateSoftwareWindow(10, 10, nullptr);
    Surface dc = GetDC(window);
    char face[LF_FACESIZE] = "";
    EXPECT_GT(GetTextFaceA(dc, sizeof face, face), 0);
    EXPECT_STREQ(face, "DejaVu Sans");
    const int stockLine = LineHeightAt(18, 0);
    const char* text = "12:30:00 GMT Monday";
    const int stockWidth = TextWidth(dc, text);

    struct Case {
        int height;
        int lowest, highest;  // the tmHeight it gives
    };
    const Case cases[] = {
        {40, 37, 40}, {20, 17, 20}, {9, 6, 9}, {-18, stockLine, stockLine}, {0, stockLine, stockLine},
    };
    int previousWidth = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Font font = CreateFontA(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, "DejaVu Sans");
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(portable::LiveObjectCount(), objects + 1);
        Font stock = SelectObject(dc, font);
        ASSERT_NE(stock, nullptr);
        TextMetric metric{};
        GetTextMetricsA(dc, &metric);
        EXPECT_GE(metric.tmHeight, c.lowest);
        EXPECT_LE(metric.tmHeight, c.highest);
        const int width = TextWidth(dc, text);
        if (c.height > 0) {
            EXPECT_LT(width, previousWidth);  // smaller cells, narrower text
            previousWidth = width;
        } else {
            EXPECT_EQ(width, stockWidth);
        }
        EXPECT_EQ(DeleteObject(font), 0);  // still selected
        EXPECT_EQ(SelectObject(dc, stock), font);
        EXPECT_EQ(TextWidth(dc, text), stockWidth);
        EXPECT_EQ(DeleteObject(font), 1);
        EXPECT_EQ(SelectObject(dc, font), nullptr);  // deleted
    }
    // The stock font is never deleted; a font with no face name has the
    // stock font's face.
    Font none = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, "");
    Font stock = SelectObject(dc, none);
    EXPECT_EQ(DeleteObject(stock), 1);
    EXPECT_EQ(GetTextFaceA(dc, 6, face), 6);
    EXPECT_STREQ(face, "DejaV");
    // A window that goes away lets go of its font.
    portable::DestroySoftwareWindow(window);
    EXPECT_EQ(DeleteObject(none), 1);
    EXPECT_EQ(portable::LiveObjectCount(), objects);
    portable::SetFontSize(0, 0);
}
