// vocabulary.cpp - the checks that platform.h speaks the system's language:
// each constant of namespace plat has the value of its Windows namesake, and
// each record the backend hands to the system as it stands is laid out as
// the Windows record. A difference stops the build.
//
// The constants share their names with the macros of <windows.h>, which
// would hide them: each is taken under a name of its own before the header
// comes in, and compared with the macro after it. The other files of the
// backend then need no copies: they include, cast and call.
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

// The constants of platform.h, once each.
#define TERRALUME_PLATFORM_CONSTANTS(X)                                                \
    X(WM_CREATE) X(WM_DESTROY) X(WM_SIZE) X(WM_ACTIVATE) X(WM_SETTEXT) X(WM_PAINT)     \
    X(WM_CLOSE) X(WM_ERASEBKGND) X(WM_ACTIVATEAPP) X(WM_SETCURSOR) X(WM_HELP)          \
    X(WM_CONTEXTMENU) X(WM_NCACTIVATE) X(WM_KEYDOWN) X(WM_SYSKEYDOWN) X(WM_INITDIALOG) \
    X(WM_COMMAND) X(WM_SYSCOMMAND) X(WM_TIMER) X(WM_MOUSEMOVE) X(WM_LBUTTONDOWN)       \
    X(WM_RBUTTONDOWN) X(WM_MBUTTONDOWN)                                                \
    X(IDOK) X(IDCANCEL) X(BM_SETCHECK) X(BST_UNCHECKED) X(BST_CHECKED) X(MB_OK)        \
    X(BITSPIXEL) X(PLANES) X(CLR_INVALID) X(BLACK_BRUSH) X(COLOR_WINDOW)               \
    X(COLOR_WINDOWTEXT) X(SRCCOPY) X(DSTINVERT) X(BLACKNESS) X(DIB_RGB_COLORS)         \
    X(DIB_PAL_COLORS) X(COLORONCOLOR) X(PC_NOCOLLAPSE) X(PS_SOLID) X(OPAQUE)           \
    X(DT_CENTER) X(DT_BOTTOM) X(DT_SINGLELINE) X(DT_NOCLIP) X(DT_CALCRECT)             \
    X(FW_NORMAL) X(DEFAULT_CHARSET) X(OUT_TT_PRECIS) X(CLIP_DEFAULT_PRECIS)            \
    X(ANTIALIASED_QUALITY) X(VARIABLE_PITCH) X(FF_SWISS) X(LF_FACESIZE)                \
    X(GMEM_MOVEABLE) X(MEM_COMMIT) X(MEM_RESERVE) X(MEM_RELEASE) X(PAGE_READWRITE)     \
    X(TIME_ZONE_ID_INVALID) X(TIME_ZONE_ID_UNKNOWN) X(TIME_ZONE_ID_STANDARD)           \
    X(TIME_ZONE_ID_DAYLIGHT) X(ERROR_SUCCESS) X(KEY_QUERY_VALUE) X(KEY_ALL_ACCESS)     \
    X(REG_OPTION_NON_VOLATILE) X(REG_SZ) X(REG_BINARY) X(REG_DWORD)

// Before <windows.h>: logic_NAME holds plat::NAME.
#define TERRALUME_TAKE(name) constexpr auto logic_##name = plat::name;
namespace {
TERRALUME_PLATFORM_CONSTANTS(TERRALUME_TAKE)
constexpr plat::ColorRef logicRgb = plat::Rgb(0x12, 0x34, 0x56);
}  // namespace
#undef TERRALUME_TAKE

namespace win32 {

// The logic names the current user's root by its 32-bit value; a 64-bit
// Windows spells the same key sign-extended. This is the logic's spelling.
plat::RegKey LogicCurrentUser() { return plat::HKEY_CURRENT_USER; }

}  // namespace win32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/handles.h"

// After it: each logic_NAME against the macro NAME (both as 64-bit values,
// so that the types' signedness does not enter).
template <typename A, typename B>
constexpr bool SameValue(A a, B b) {
    return static_cast<long long>(a) == static_cast<long long>(b);
}
#define TERRALUME_CHECK(name) static_assert(SameValue(logic_##name, name), #name);
TERRALUME_PLATFORM_CONSTANTS(TERRALUME_CHECK)
#undef TERRALUME_CHECK
#undef TERRALUME_PLATFORM_CONSTANTS
static_assert(logicRgb == RGB(0x12, 0x34, 0x56), "Rgb");

// The records handed to the system as they stand.
static_assert(sizeof(plat::Rect) == sizeof(RECT) && offsetof(plat::Rect, bottom) == offsetof(RECT, bottom));
static_assert(sizeof(plat::Point) == sizeof(POINT) && offsetof(plat::Point, y) == offsetof(POINT, y));
static_assert(sizeof(plat::BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(offsetof(plat::BitmapInfoHeader, biCompression) == offsetof(BITMAPINFOHEADER, biCompression));
static_assert(offsetof(plat::BitmapInfoHeader, biClrImportant) == offsetof(BITMAPINFOHEADER, biClrImportant));
static_assert(sizeof(plat::RgbQuad) == sizeof(RGBQUAD) && offsetof(plat::RgbQuad, rgbRed) == offsetof(RGBQUAD, rgbRed));
static_assert(sizeof(plat::PaletteEntry) == sizeof(PALETTEENTRY));
static_assert(offsetof(plat::PaletteEntry, peFlags) == offsetof(PALETTEENTRY, peFlags));
static_assert(offsetof(plat::LogPalette, palNumEntries) == offsetof(LOGPALETTE, palNumEntries));
static_assert(offsetof(plat::LogPalette, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));
static_assert(sizeof(plat::BitmapObject) == sizeof(BITMAP));
static_assert(offsetof(plat::BitmapObject, bmWidthBytes) == offsetof(BITMAP, bmWidthBytes));
static_assert(offsetof(plat::BitmapObject, bmBitsPixel) == offsetof(BITMAP, bmBitsPixel));
static_assert(offsetof(plat::BitmapObject, bmBits) == offsetof(BITMAP, bmBits));
static_assert(sizeof(plat::SystemTime) == sizeof(SYSTEMTIME));
static_assert(offsetof(plat::SystemTime, wDayOfWeek) == offsetof(SYSTEMTIME, wDayOfWeek));
static_assert(offsetof(plat::SystemTime, wMilliseconds) == offsetof(SYSTEMTIME, wMilliseconds));
static_assert(sizeof(plat::TimeZoneInformation) == sizeof(TIME_ZONE_INFORMATION));
static_assert(offsetof(plat::TimeZoneInformation, StandardName) ==
              offsetof(TIME_ZONE_INFORMATION, StandardName));
static_assert(offsetof(plat::TimeZoneInformation, DaylightName) ==
              offsetof(TIME_ZONE_INFORMATION, DaylightName));
static_assert(offsetof(plat::TimeZoneInformation, DaylightBias) ==
              offsetof(TIME_ZONE_INFORMATION, DaylightBias));
static_assert(sizeof(plat::CreateStruct) == sizeof(CREATESTRUCTA));
static_assert(offsetof(plat::CreateStruct, lpCreateParams) == offsetof(CREATESTRUCTA, lpCreateParams));
static_assert(offsetof(plat::CreateStruct, cx) == offsetof(CREATESTRUCTA, cx));
static_assert(offsetof(plat::CreateStruct, dwExStyle) == offsetof(CREATESTRUCTA, dwExStyle));
static_assert(sizeof(WCHAR) == sizeof(uint16_t));
