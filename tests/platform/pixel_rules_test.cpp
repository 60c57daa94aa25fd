// pixel_rules_test.cpp - surfaces draw by GDI's pixel rules.
//
// Only platform.h is used, so the same expectations hold for the software
// surface and for GDI itself; the expected pixels of lines and stretches are
// those GDI draws on a 32-bit surface for the same calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/surface_fixtures.h"

using namespace plat;
using namespace fixtures;

// ---------------------------------------------------------------------------
// Objects

TEST(PixelRules, MemorySurfaceStartsWithOneByOneBitmapAndSelectReturnsPrevious) {
    Surface dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), Invalid);
    Bitmap a = CreateCompatibleBitmap(dc, 4, 3);
    Bitmap b = CreateCompatibleBitmap(dc, 2, 2);
    Bitmap stock = SelectObject(dc, a);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(dc, b), a);
    EXPECT_EQ(GetPixel(dc, 2, 0), Invalid);  // b is 2 wide

    Surface other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, b), nullptr);  // b is held by dc
    EXPECT_EQ(SelectObject(dc, stock), b);
    EXPECT_EQ(DeleteObject(b), 1);
    EXPECT_EQ(DeleteObject(b), 0);  // a stale handle is refused

    Pen pen = CreatePen(PS_SOLID, 1, Rgb(1, 2, 3));
    Pen firstPen = SelectObject(dc, pen);
    EXPECT_NE(firstPen, nullptr);
    EXPECT_EQ(SelectObject(dc, firstPen), pen);
    EXPECT_EQ(DeleteObject(pen), 1);
    Brush brush = CreateSolidBrush(Rgb(1, 2, 3));
    Brush firstBrush = SelectObject(dc, brush);
    EXPECT_EQ(SelectObject(dc, firstBrush), brush);
    EXPECT_EQ(DeleteObject(brush), 1);
    EXPECT_EQ(DeleteObject(GetStockObject(BLACK_BRUSH)), 1);  // stock: kept
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);

    EXPECT_EQ(DeleteObject(a), 1);
    EXPECT_EQ(DeleteDC(other), 1);
    EXPECT_EQ(DeleteDC(dc), 1);
    EXPECT_EQ(DeleteDC(dc), 0);
}

TEST(PixelRules, GetPixelOutsideIsInvalid) {
    Canvas c = MakeCanvas(3, 2);
    EXPECT_EQ(SetPixel(c.dc, 2, 1, Rgb(7, 8, 9)), Rgb(7, 8, 9));
    EXPECT_EQ(GetPixel(c.dc, 2, 1), Rgb(7, 8, 9));
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) EXPECT_EQ(GetPixel(c.dc, x, y), Invalid);
    FreeCanvas(c);
}

// ---------------------------------------------------------------------------
// Fills and raster operations

TEST(PixelRules, FillRectExcludesRightAndBottomAndClips) {
    struct Case { Rect rect; };
    const Case cases[] = {
        {{1, 1, 4, 3}},     // inside
        {{0, 0, 7, 5}},     // exactly the surface
        {{-3, -2, 2, 1}},   // over the top-left corner
        {{5, 3, 20, 20}},   // over the bottom-right corner
        {{2, 2, 2, 4}},     // empty: no width
        {{4, 1, 2, 3}},     // right left of left: columns 3 and 4 (right + 1 to left)
        {{1, 3, 3, 1}},     // bottom above top: rows 2 and 3
        {{7, 0, 9, 5}},     // wholly right of the surface
    };
    for (const Case& k : cases) {
        Canvas c = MakeCanvas(7, 5);
        Brush brush = CreateSolidBrush(Rgb(200, 100, 50));
        EXPECT_EQ(FillRect(c.dc, &k.rect, brush), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const Rect& r = k.rect;
                const bool inside = (r.left <= r.right ? x >= r.left && x < r.right
                                                       : x > r.right && x <= r.left) &&
                                    (r.top <= r.bottom ? y >= r.top && y < r.bottom
                                                       : y > r.bottom && y <= r.top);
                EXPECT_EQ(GetPixel(c.dc, x, y), inside ? Rgb(200, 100, 50) : Ground)
                    << "rect " << k.rect.left << "," << k.rect.top << "," << k.rect.right << ","
                    << k.rect.bottom << " pixel " << x << "," << y;
            }
        DeleteObject(brush);
        FreeCanvas(c);
    }
}

TEST(PixelRules, DstInvertComplementsEachChannelAndBlacknessWritesBlack) {
    struct Case { ColorRef before, inverted; };
    const Case cases[] = {
        {Rgb(0, 0, 0), Rgb(255, 255, 255)},
        {Rgb(255, 255, 0), Rgb(0, 0, 255)},      // yellow lines become blue
        {Rgb(0x12, 0x34, 0x56), Rgb(0xED, 0xCB, 0xA9)},
        {Rgb(1, 128, 254), Rgb(254, 127, 1)},
    };
    for (const Case& k : cases) {
        Canvas c = MakeCanvas(3, 1, k.before);
        EXPECT_EQ(BitBlt(c.dc, 1, 0, 5, 1, nullptr, 0, 0, DSTINVERT), 1);
        EXPECT_EQ(GetPixel(c.dc, 0, 0), k.before);
        EXPECT_EQ(GetPixel(c.dc, 1, 0), k.inverted);
        EXPECT_EQ(GetPixel(c.dc, 2, 0), k.inverted);
        BitBlt(c.dc, 0, 0, 2, 1, nullptr, 0, 0, BLACKNESS);
        EXPECT_EQ(GetPixel(c.dc, 0, 0), Rgb(0, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, 1, 0), Rgb(0, 0, 0));
        EXPECT_EQ(GetPixel(c.dc, 2, 0), k.inverted);
        FreeCanvas(c);
    }
}

TEST(PixelRules, BitBltCopiesOnlyWhereBothSurfacesHavePixels) {
    struct Case { int x, y, w, h, sx, sy; };
    const Case cases[] = {
        {1, 1, 3, 2, 0, 0},     // inside
        {0, 0, 14, 14, -2, -2},  // source rectangle larger than the source
        {-2, -1, 5, 5, 0, 0},   // over the target's corner
        {5, 4, 6, 6, 3, 2},     // over both far edges
        {0, 0, 0, 3, 0, 0},     // no width
    };
    for (const Case& k : cases) {
        Canvas source = MakeCanvas(5, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) SetPixel(source.dc, x, y, Rgb(x, y, 200));
        Canvas c = MakeCanvas(7, 6);
        EXPECT_EQ(BitBlt(c.dc, k.x, k.y, k.w, k.h, source.dc, k.sx, k.sy, SRCCOPY), 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                const int u = x - k.x + k.sx, v = y - k.y + k.sy;
                const bool copied = x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h &&
                                    u >= 0 && u < 5 && v >= 0 && v < 4;
                EXPECT_EQ(GetPixel(c.dc, x, y), copied ? Rgb(u, v, 200) : Ground)
                    << "case " << k.x << "," << k.y << " pixel " << x << "," << y;
            }
        FreeCanvas(c);
        FreeCanvas(source);
    }
}

TEST(PixelRules, BitBltWithinOneSurfaceHandlesOverlap) {
    Canvas c = MakeCanvas(6, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) SetPixel(c.dc, x, y, Rgb(x, y, 0));
    BitBlt(c.dc, 1, 1, 5, 5, c.dc, 0, 0, SRCCOPY);  // down and right by one
    EXPECT_EQ(GetPixel(c.dc, 5, 5), Rgb(4, 4, 0));
    EXPECT_EQ(GetPixel(c.dc, 1, 1), Rgb(0, 0, 0));
    BitBlt(c.dc, 0, 0, 5, 5, c.dc, 1, 1, SRCCOPY);  // and back
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 4, 4), Rgb(4, 4, 0));
    FreeCanvas(c);
}

// ---------------------------------------------------------------------------
// Lines

TEST(PixelRules, PolylineEndpointsAndHalfwayTies) {
    struct Case {
        std::vector<Point> points;                 // relative to (10, 10)
        std::set<std::pair<int, int>> lit;          // relative to (10, 10)
    };
    const Case cases[] = {
        {{{0, 0}, {3, 0}}, {{0, 0}, {1, 0}, {2, 0}}},        // last point not drawn
        {{{0, 0}, {0, -3}}, {{0, 0}, {0, -1}, {0, -2}}},
        {{{0, 0}, {0, 0}}, {}},                              // zero length: nothing
        {{{0, 0}, {2, 1}}, {{0, 0}, {1, 0}}},                // halfway: the smaller y
        {{{0, 0}, {2, -1}}, {{0, 0}, {1, -1}}},
        {{{0, 0}, {-2, 1}}, {{0, 0}, {-1, 0}}},
        {{{0, 0}, {1, 2}}, {{0, 0}, {0, 1}}},                // halfway: the smaller x
        {{{0, 0}, {-1, -2}}, {{0, 0}, {-1, -1}}},
        {{{0, 0}, {4, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
        {{{0, 0}, {5, 0}, {5, 3}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}}},
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {1, 4}}},
    };
    for (const Case& k : cases) {
        Canvas c = MakeCanvas(21, 21);
        Pen pen = CreatePen(PS_SOLID, 1, Rgb(255, 255, 255));
        Pen old = SelectObject(c.dc, pen);
        std::vector<Point> points;
        for (Point p : k.points) points.push_back({p.x + 10, p.y + 10});
        EXPECT_EQ(Polyline(c.dc, points.data(), int(points.size())), 1);
        EXPECT_EQ(Changed(c, 10, 10), k.lit) << "to " << k.points.back().x << "," << k.points.back().y;
        SelectObject(c.dc, old);
        DeleteObject(pen);
        FreeCanvas(c);
    }
}

// Every line within 13 pixels lights, along its major axis, the pixel whose
// minor coordinate is nearest the exact line, the smaller one on a tie, and
// not its final point.
TEST(PixelRules, PolylineLightsTheNearestPixelOfEveryStep) {
    Canvas c = MakeCanvas(29, 29);
    Pen pen = CreatePen(PS_SOLID, 1, Rgb(255, 255, 255));
    Pen old = SelectObject(c.dc, pen);
    Brush ground = CreateSolidBrush(Ground);
    const Rect all{0, 0, 29, 29};
    for (int dy = -13; dy <= 13; ++dy)
        for (int dx = -13; dx <= 13; ++dx) {
            FillRect(c.dc, &all, ground);
            const Point line[2] = {{14, 14}, {14 + dx, 14 + dy}};
            Polyline(c.dc, line, 2);
            std::set<std::pair<int, int>> expected;
            const bool xMajor = std::abs(dx) >= std::abs(dy);
            const int n = xMajor ? std::abs(dx) : std::abs(dy);
            for (int i = 0; i < n; ++i) {
                const int major = xMajor ? (dx > 0 ? i : -i) : (dy > 0 ? i : -i);
                const double exact = double(xMajor ? dy : dx) * major / (xMajor ? dx : dy);
                const int minor = int(std::ceil(exact - 0.5));
                expected.insert(xMajor ? std::pair{major, minor} : std::pair{minor, major});
            }
            EXPECT_EQ(Changed(c, 14, 14), expected) << dx << "," << dy;
        }
    SelectObject(c.dc, old);
    DeleteObject(pen);
    DeleteObject(ground);
    FreeCanvas(c);
}

TEST(PixelRules, PolylineIsClippedWithoutMovingItsPixels) {
    Canvas c = MakeCanvas(8, 8);
    Pen pen = CreatePen(PS_SOLID, 1, Rgb(0, 255, 0));
    Pen old = SelectObject(c.dc, pen);
    const Point line[2] = {{-10, -5}, {20, 10}};
    Polyline(c.dc, line, 2);
    std::set<std::pair<int, int>> expected;
    for (int x = 0; x < 8; ++x) expected.insert({x, x / 2});  // y = x / 2, ties down
    EXPECT_EQ(Changed(c), expected);
    SelectObject(c.dc, old);
    DeleteObject(pen);
    FreeCanvas(c);
}

// ---------------------------------------------------------------------------
// Device-independent bitmaps

TEST(PixelRules, StretchMapsColumnsAndRowsToTheNearestPixel) {
    struct Case {
        int source, dest;
        std::vector<int> columns;  // the source column of each destination column
        std::vector<int> rows;     // the source row (from the top) of each row
    };
    const Case cases[] = {
        {13, 1, {12}, {0}},
        {13, 3, {3, 8, 12}, {0, 4, 9}},
        {13, 5, {2, 4, 7, 9, 12}, {0, 3, 5, 8, 10}},
        {13, 13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {13, 14, {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12}},
        {12, 8, {1, 2, 4, 5, 7, 8, 10, 11}, {0, 2, 3, 5, 6, 8, 9, 11}},  // ties while shrinking
        {6, 9, {0, 0, 1, 2, 2, 3, 4, 4, 5}, {0, 0, 1, 2, 2, 3, 4, 4, 5}},  // ties while growing
        {11, 20, {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 9, 10, 10},
         {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 9, 10, 10}},
    };
    for (bool topDown : {false, true})
        for (const Case& k : cases) {
            const int n = k.source;
            // Columns: value = column; rows: value = row.
            Picture columns = MakePicture(n, 3, topDown, [](int x, int) { return x; });
            Picture rows = MakePicture(3, n, topDown, [](int, int y) { return y; });
            Canvas wide = MakeCanvas(k.dest, 1);
            Canvas tall = MakeCanvas(1, k.dest);
            SetStretchBltMode(wide.dc, COLORONCOLOR);
            SetStretchBltMode(tall.dc, COLORONCOLOR);
            EXPECT_EQ(StretchDIBits(wide.dc, 0, 0, k.dest, 1, 0, 0, n, 3, columns.bits.data(),
                                    Header(columns), DIB_RGB_COLORS, SRCCOPY), 3);
            EXPECT_EQ(StretchDIBits(tall.dc, 0, 0, 1, k.dest, 0, 0, 3, n, rows.bits.data(),
                                    Header(rows), DIB_RGB_COLORS, SRCCOPY), n);
            std::vector<int> gotColumns, gotRows;
            for (int i = 0; i < k.dest; ++i) gotColumns.push_back(ValueAt(wide, i, 0));
            for (int i = 0; i < k.dest; ++i) gotRows.push_back(ValueAt(tall, 0, i));
            EXPECT_EQ(gotColumns, k.columns) << n << " -> " << k.dest << " top-down " << topDown;
            EXPECT_EQ(gotRows, k.rows) << n << " -> " << k.dest << " top-down " << topDown;
            FreeCanvas(tall);
            FreeCanvas(wide);
        }
}

TEST(PixelRules, StretchOfAnAsymmetricPictureAndItsSourceRectangle) {
    // 13 by 11, value 16 * row-from-bottom + column. The source rectangle's
    // rows count from the picture's bottom, whichever way it is stored; the
    // result is the picture's height.
    for (bool topDown : {false, true}) {
        Picture p = MakePicture(13, 11, topDown, [](int x, int y) { return 16 * (10 - y) + x; });
        Canvas c = MakeCanvas(9, 7);
        EXPECT_EQ(StretchDIBits(c.dc, 1, 1, 5, 4, 3, 2, 5, 4, p.bits.data(), Header(p),
                                DIB_RGB_COLORS, SRCCOPY), 11);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(ValueAt(c, 1 + x, 1 + y), 16 * (5 - y) + 3 + x)
                    << x << "," << y << " top-down " << topDown;
        EXPECT_EQ(GetPixel(c.dc, 0, 0), Ground);
        EXPECT_EQ(GetPixel(c.dc, 6, 5), Ground);
        FreeCanvas(c);
    }
}

TEST(PixelRules, StretchIsClippedToTheSurfaceAndKeepsItsMapping) {
    Picture p = MakePicture(13, 11, false, [](int x, int y) { return 16 * y + x; });
    Canvas whole = MakeCanvas(40, 30);
    StretchDIBits(whole.dc, 0, 0, 27, 20, 0, 0, 13, 11, p.bits.data(), Header(p), DIB_RGB_COLORS,
                  SRCCOPY);
    Canvas c = MakeCanvas(10, 8);
    EXPECT_EQ(StretchDIBits(c.dc, -9, -6, 27, 20, 0, 0, 13, 11, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), 11);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(GetPixel(c.dc, x, y), GetPixel(whole.dc, x + 9, y + 6));
    EXPECT_EQ(StretchDIBits(c.dc, 50, 50, 27, 20, 0, 0, 13, 11, p.bits.data(), Header(p),
                            DIB_RGB_COLORS, SRCCOPY), 11);  // off the surface: lines all the same
    FreeCanvas(c);
    FreeCanvas(whole);
}

TEST(PixelRules, PaletteIndicesAgainstTheColourTable) {
    // Pixel values 0..7; the index table maps value v to palette entry
    // index[v]; biClrUsed 6, so values 6 and 7 have no colour.
    Picture p = MakePicture(8, 1, false, [](int x, int) { return x; });
    p.header.biClrUsed = 6;
    Picture indexed = p;
    const uint16_t index[6] = {0, 1, 5, 3, 2, 4};
    std::memcpy(indexed.table, index, sizeof index);

    Canvas c = MakeCanvas(8, 3);
    // Without a palette of its own the surface uses the default one.
    StretchDIBits(c.dc, 0, 0, 8, 1, 0, 0, 8, 1, indexed.bits.data(), Header(indexed),
                  DIB_PAL_COLORS, SRCCOPY);
    EXPECT_EQ(GetPixel(c.dc, 1, 0), Rgb(128, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 2, 0), Rgb(128, 0, 128));
    EXPECT_EQ(GetPixel(c.dc, 4, 0), Rgb(0, 128, 0));

    LogPalette log{0x300, 10, {}};
    for (int i = 0; i < 10; ++i) log.palPalEntry[i] = {uint8_t(10 + i), 20, 30, PC_NOCOLLAPSE};
    Palette palette = CreatePalette(&log);
    Palette previous = SelectPalette(c.dc, palette, 0);
    ASSERT_NE(previous, nullptr);
    RealizePalette(c.dc);
    StretchDIBits(c.dc, 0, 1, 8, 1, 0, 0, 8, 1, indexed.bits.data(), Header(indexed),
                  DIB_PAL_COLORS, SRCCOPY);
    StretchDIBits(c.dc, 0, 2, 8, 1, 0, 0, 8, 1, p.bits.data(), Header(p), DIB_RGB_COLORS, SRCCOPY);
    struct Expect { ColorRef pal, rgb; };
    const Expect expected[8] = {
        {Rgb(10, 20, 30), Rgb(0, 0, 1)}, {Rgb(11, 20, 30), Rgb(1, 0, 1)},
        {Rgb(15, 20, 30), Rgb(2, 0, 1)}, {Rgb(13, 20, 30), Rgb(3, 0, 1)},
        {Rgb(12, 20, 30), Rgb(4, 0, 1)}, {Rgb(14, 20, 30), Rgb(5, 0, 1)},
        {Rgb(0, 0, 0), Rgb(0, 0, 0)},    // values past biClrUsed
        {Rgb(0, 0, 0), Rgb(0, 0, 0)}};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(GetPixel(c.dc, x, 1), expected[x].pal) << x;
        EXPECT_EQ(GetPixel(c.dc, x, 2), expected[x].rgb) << x;
    }
    EXPECT_EQ(SelectPalette(c.dc, previous, 0), palette);
    EXPECT_EQ(DeleteObject(palette), 1);
    FreeCanvas(c);
}

TEST(PixelRules, FourBitPicturesAndBadHeaders) {
    Picture p = MakePicture(5, 2, false, [](int x, int y) { return 5 * (1 - y) + x; }, 4);
    Canvas c = MakeCanvas(5, 2);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 5, 2, 0, 0, 5, 2, p.bits.data(), Header(p), DIB_RGB_COLORS,
                            SRCCOPY), 2);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(ValueAt(c, x, 0), 5 + x);
        EXPECT_EQ(ValueAt(c, x, 1), x);
    }
    Picture bad = p;
    bad.header.biCompression = 5;
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 5, 2, 0, 0, 5, 2, bad.bits.data(), Header(bad),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    bad = p;
    bad.header.biBitCount = 7;
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 5, 2, 0, 0, 5, 2, bad.bits.data(), Header(bad),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 5, 2, 0, 0, 0, 2, p.bits.data(), Header(p), DIB_RGB_COLORS,
                            SRCCOPY), 0);
    FreeCanvas(c);
}

TEST(PixelRules, SetDIBitsToDeviceCopiesUnscaledAndByBand) {
    Picture p = MakePicture(13, 11, false, [](int x, int y) { return 16 * (10 - y) + x; });
    Canvas c = MakeCanvas(15, 13);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 13, 11, 0, 0, 0, 11, p.bits.data(), Header(p),
                                DIB_RGB_COLORS), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(ValueAt(c, 1 + x, 1 + y), 16 * (10 - y) + x);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), Ground);
    EXPECT_EQ(GetPixel(c.dc, 14, 12), Ground);

    // A source rectangle, its rows counted from the bottom, whichever way the
    // picture is stored.
    for (bool topDown : {false, true}) {
        Picture q = MakePicture(13, 11, topDown, [](int x, int y) { return 16 * (10 - y) + x; });
        Canvas part = MakeCanvas(6, 5);
        EXPECT_EQ(SetDIBitsToDevice(part.dc, 0, 0, 5, 4, 3, 2, 0, 11, q.bits.data(), Header(q),
                                    DIB_RGB_COLORS), topDown ? 11 : 6);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(ValueAt(part, x, y), 16 * (5 - y) + 3 + x) << "top-down " << topDown;
        EXPECT_EQ(GetPixel(part.dc, 5, 4), Ground);
        FreeCanvas(part);
    }

    // A band of scan lines 3 to 6 only draws their rows.
    Canvas band = MakeCanvas(13, 11);
    const int stride = 16;
    EXPECT_EQ(SetDIBitsToDevice(band.dc, 0, 0, 13, 11, 0, 0, 3, 4, p.bits.data() + 3 * stride,
                                Header(p), DIB_RGB_COLORS), 4);
    for (int y = 0; y < 11; ++y) {
        const bool drawn = y >= 4 && y <= 7;
        EXPECT_EQ(GetPixel(band.dc, 0, y) != Ground, drawn) << y;
        if (drawn) {
            EXPECT_EQ(ValueAt(band, 2, y), 16 * (10 - y) + 2);
        }
    }
    FreeCanvas(band);
    FreeCanvas(c);
}

TEST(PixelRules, ThirtyTwoBitPicturesDrawTheirOwnColours) {
    // A 32-bit picture: blue, green, red and a fourth byte that is not used,
    // here set, so that it shows if it leaks. The same values as an 8-bit
    // picture through its colour table must give the same pixels, unscaled
    // and stretched, bottom-up and top-down.
    const int w = 13, h = 11;
    auto value = [](int x, int y) { return 16 * (10 - y) + x; };
    for (bool topDown : {false, true}) {
        BitmapInfoHeader header{};
        header.biSize = sizeof header;
        header.biWidth = w;
        header.biHeight = topDown ? -h : h;
        header.biPlanes = 1;
        header.biBitCount = 32;
        std::vector<uint32_t> bits(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)  // red = value, green 0, blue 1, as MakePicture's table
                bits[size_t(topDown ? y : h - 1 - y) * w + x] = 0xAB000001u | uint32_t(value(x, y)) << 16;
        Picture p = MakePicture(w, h, topDown, value);

        struct Draw {
            int x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
        };
        const Draw draws[] = {
            {1, 1, 13, 11, 0, 0, 13, 11},    // unscaled
            {-3, -2, 13, 11, 0, 0, 13, 11},  // over the top-left corner
            {0, 0, 27, 20, 0, 0, 13, 11},    // grown
            {2, 1, 6, 5, 3, 2, 9, 8},        // a source rectangle, shrunk
        };
        for (const Draw& d : draws) {
            Canvas a = MakeCanvas(15, 13), b = MakeCanvas(15, 13);
            EXPECT_EQ(StretchDIBits(a.dc, d.x, d.y, d.width, d.height, d.sourceX, d.sourceY, d.sourceWidth,
                                    d.sourceHeight, bits.data(), &header, DIB_RGB_COLORS, SRCCOPY), h);
            StretchDIBits(b.dc, d.x, d.y, d.width, d.height, d.sourceX, d.sourceY, d.sourceWidth,
                          d.sourceHeight, p.bits.data(), Header(p), DIB_RGB_COLORS, SRCCOPY);
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 15; ++x)
                    ASSERT_EQ(GetPixel(a.dc, x, y), GetPixel(b.dc, x, y))
                        << "stretch " << d.width << "x" << d.height << " at " << x << ", " << y
                        << (topDown ? ", top-down" : "");
            FreeCanvas(a);
            FreeCanvas(b);
        }

        Canvas c = MakeCanvas(15, 13), e = MakeCanvas(15, 13);
        EXPECT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 13, 11, 0, 0, 0, 11, bits.data(), &header, DIB_RGB_COLORS),
                  11);
        SetDIBitsToDevice(e.dc, 1, 1, 13, 11, 0, 0, 0, 11, p.bits.data(), Header(p), DIB_RGB_COLORS);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 15; ++x) ASSERT_EQ(GetPixel(c.dc, x, y), GetPixel(e.dc, x, y)) << x << ", " << y;
        EXPECT_EQ(GetPixel(c.dc, 1, 1), Rgb(160, 0, 1));  // the top-left pixel, value 160
        FreeCanvas(c);
        FreeCanvas(e);
    }
}

// ---------------------------------------------------------------------------
// Bitmaps, icons and memory blocks

TEST(PixelRules, GetObjectAndGetBitmapBitsDescribeA32BitBitmap) {
    Canvas c = MakeCanvas(3, 2, Rgb(0, 0, 0));
    SetPixel(c.dc, 1, 0, Rgb(1, 2, 3));
    SetPixel(c.dc, 0, 1, Rgb(4, 5, 6));
    BitmapObject object{};
    EXPECT_EQ(GetObjectA(c.bitmap, sizeof object, &object), int(sizeof object));
    EXPECT_EQ(object.bmWidth, 3);
    EXPECT_EQ(object.bmHeight, 2);
    EXPECT_EQ(object.bmWidthBytes, 12);
    EXPECT_EQ(object.bmPlanes, 1);
    EXPECT_EQ(object.bmBitsPixel, 32);
    uint8_t bits[24];
    EXPECT_EQ(GetBitmapBits(c.bitmap, sizeof bits, bits), 24);
    const uint8_t second[4] = {3, 2, 1, 0};  // blue, green, red, 0; rows top first
    const uint8_t fourth[4] = {6, 5, 4, 0};
    EXPECT_EQ(std::memcmp(bits + 4, second, 4), 0);
    EXPECT_EQ(std::memcmp(bits + 12, fourth, 4), 0);
    EXPECT_EQ(GetBitmapBits(c.bitmap, 5, bits), 5);
    FreeCanvas(c);
}

TEST(PixelRules, IconDrawsByAndMaskThenXorColourClipped) {
    // A 32 by 32 icon: the left half takes its colour (mask 0), the right
    // half keeps the screen (mask 1) combined with black, except column 31
    // whose colour is white: there the screen is inverted.
    std::vector<uint8_t> mask(32 * 4), colour(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y) {
        mask[4 * y + 0] = mask[4 * y + 1] = 0x00;
        mask[4 * y + 2] = mask[4 * y + 3] = 0xFF;
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = colour.data() + 4 * (32 * y + x);
            p[0] = uint8_t(y);  // blue
            p[1] = uint8_t(x);  // green
            p[2] = 200;         // red
        }
        uint8_t* last = colour.data() + 4 * (32 * y + 31);
        last[0] = last[1] = last[2] = 255;
    }
    Icon icon = CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), colour.data());
    ASSERT_NE(icon, nullptr);
    struct Case { int x, y; };
    const Case cases[] = {{4, 3}, {-5, -7}, {30, 20}, {-40, 0}};
    for (const Case& k : cases) {
        Canvas c = MakeCanvas(50, 40);
        EXPECT_EQ(DrawIcon(c.dc, k.x, k.y, icon), 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                const int u = x - k.x, v = y - k.y;
                ColorRef want = Ground;
                if (u >= 0 && u < 16 && v >= 0 && v < 32) want = Rgb(200, u, v);
                if (u == 31 && v >= 0 && v < 32) want = Ground ^ 0x00FFFFFFu;
                ASSERT_EQ(GetPixel(c.dc, x, y), want) << "icon at " << k.x << "," << k.y
                                                      << " pixel " << x << "," << y;
            }
        FreeCanvas(c);
    }
    EXPECT_EQ(DestroyIcon(icon), 1);
    EXPECT_EQ(DestroyIcon(icon), 0);
}

TEST(PixelRules, MemoryBlocksLockUnlockAndFree) {
    MemoryBlock block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    bytes[15] = 7;
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_EQ(GlobalUnlock(block), 1);  // still locked once
    EXPECT_EQ(GlobalUnlock(block), 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);  // a stale handle is refused
    MemoryBlock empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalLock(empty), nullptr);  // nothing to lock
    EXPECT_EQ(GlobalFree(empty), nullptr);
}
