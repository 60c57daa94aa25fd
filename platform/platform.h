// platform.h - the one door between Terralume's logic and the outside world.
//
// ephemeris/, mapdata/, display/ and wallpaper/ reach the clock, the
// resources, the setting, the drawing surfaces and the host only through
// this header. What the hosts call in the other direction is in
// display/display.h. It speaks the Windows vocabulary the saver was designed
// against (device contexts, GDI objects, resources, the registry), in
// namespace plat, with opaque handles and plain records laid out like their
// Windows namesakes.
//
// Two backends implement it, chosen at link time:
//   platform/win32/     a pass-through to the real USER, GDI, kernel and
//                       registry calls, plus our own screen-saver host;
//   platform/portable/  a software surface that draws by GDI's pixel rules,
//                       POSIX clock, zone, locale and settings; the Linux
//                       program's hosts (platform/linux/) drive it.
//
// Backend files that also include <windows.h> must include this header first:
// the constants below share their names with the Windows macros.
//
// Every function behaves as its Windows namesake does for the arguments the
// logic passes; where a backend departs from that, the comment says so.
#ifndef TERRALUME_PLATFORM_H
#define TERRALUME_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace plat {

// ---------------------------------------------------------------------------
// Handles. Each is an opaque pointer; 0 (nullptr) means none, as on Windows.

struct WindowTag;       using Window = WindowTag*;              // HWND
struct SurfaceTag;      using Surface = SurfaceTag*;            // HDC
struct BitmapTag;       using Bitmap = BitmapTag*;              // HBITMAP
struct PenTag;          using Pen = PenTag*;                    // HPEN
struct BrushTag;        using Brush = BrushTag*;                // HBRUSH
struct PaletteTag;      using Palette = PaletteTag*;            // HPALETTE
struct FontTag;         using Font = FontTag*;                  // HFONT
struct IconTag;         using Icon = IconTag*;                  // HICON
struct InstanceTag;     using Instance = InstanceTag*;          // HINSTANCE
struct ResourceInfoTag; using ResourceInfo = ResourceInfoTag*;  // HRSRC
struct ResourceDataTag; using ResourceData = ResourceDataTag*;  // HGLOBAL of LoadResource
struct MemoryTag;       using MemoryBlock = MemoryTag*;         // HGLOBAL of GlobalAlloc
struct RegKeyTag;       using RegKey = RegKeyTag*;              // HKEY
struct ProcessTag;      using Process = ProcessTag*;            // HANDLE of a process

using ColorRef = uint32_t;  // 0x00BBGGRR: red in the low byte

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) {
    return ColorRef((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned RedOf(ColorRef c) { return c & 0xFF; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

// ---------------------------------------------------------------------------
// Plain records, laid out byte for byte like the Windows ones.

struct Rect { int32_t left, top, right, bottom; };
struct Point { int32_t x, y; };

struct SystemTime {           // SYSTEMTIME
    uint16_t wYear;           // full year, e.g. 2006
    uint16_t wMonth;          // 1-12
    uint16_t wDayOfWeek;      // 0 = Sunday
    uint16_t wDay;            // 1-31
    uint16_t wHour, wMinute, wSecond, wMilliseconds;
};

struct TimeZoneInformation {  // TIME_ZONE_INFORMATION
    int32_t Bias;             // minutes, UTC = local + Bias
    uint16_t StandardName[32];  // UTF-16 code units, 0-terminated
    SystemTime StandardDate;
    int32_t StandardBias;
    uint16_t DaylightName[32];
    SystemTime DaylightDate;
    int32_t DaylightBias;
};

struct TextMetric {           // the two fields of TEXTMETRIC the saver reads
    int32_t tmHeight;
    int32_t tmExternalLeading;
};

struct BitmapInfoHeader {     // BITMAPINFOHEADER; the colour table follows it
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;         // positive: rows stored bottom row first
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct RgbQuad { uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved; };

struct PaletteEntry { uint8_t peRed, peGreen, peBlue, peFlags; };

struct LogPalette {           // LOGPALETTE with room for 256 entries
    uint16_t palVersion;      // 0x300
    uint16_t palNumEntries;
    PaletteEntry palPalEntry[256];
};

struct BitmapObject {         // BITMAP, as GetObjectA fills it
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;     // bytes per row, a multiple of 2
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

struct CreateStruct {         // CREATESTRUCTA, which WM_CREATE's lParam points at
    void* lpCreateParams;     // what the window's creator handed over
    Instance hInstance;
    void* hMenu;
    Window hwndParent;
    int32_t cy, cx, y, x;
    int32_t style;
    const char* lpszName;
    const char* lpszClass;
    uint32_t dwExStyle;
};

// ---------------------------------------------------------------------------
// Constants, with their Windows values.

// Window messages.
constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_SETTEXT = 0x000C;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_ERASEBKGND = 0x0014;
constexpr unsigned WM_ACTIVATEAPP = 0x001C;
constexpr unsigned WM_SETCURSOR = 0x0020;
constexpr unsigned WM_HELP = 0x0053;
constexpr unsigned WM_CONTEXTMENU = 0x007B;
constexpr unsigned WM_NCACTIVATE = 0x0086;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_SYSKEYDOWN = 0x0104;
constexpr unsigned WM_INITDIALOG = 0x0110;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_MOUSEMOVE = 0x0200;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_RBUTTONDOWN = 0x0204;
constexpr unsigned WM_MBUTTONDOWN = 0x0207;

// Dialog commands and button states.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr unsigned BM_SETCHECK = 0x00F1;
constexpr unsigned BST_UNCHECKED = 0;
constexpr unsigned BST_CHECKED = 1;
constexpr unsigned MB_OK = 0x0000;

// GetDeviceCaps.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;

// GetPixel and SetPixel outside the surface.
constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;

// Stock objects and system colours.
constexpr int BLACK_BRUSH = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;

// Raster operations.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;

// Device-independent bitmaps.
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr unsigned DIB_PAL_COLORS = 1;
constexpr int COLORONCOLOR = 3;
constexpr uint8_t PC_NOCOLLAPSE = 0x04;

// Pens, text.
constexpr int PS_SOLID = 0;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_CALCRECT = 0x0400;

// Fonts (CreateFontA).
constexpr int FW_NORMAL = 400;
constexpr uint32_t DEFAULT_CHARSET = 1;
constexpr uint32_t OUT_TT_PRECIS = 4;
constexpr uint32_t CLIP_DEFAULT_PRECIS = 0;
constexpr uint32_t ANTIALIASED_QUALITY = 4;
constexpr uint32_t VARIABLE_PITCH = 2;
constexpr uint32_t FF_SWISS = 0x20;
constexpr int LF_FACESIZE = 32;

// Memory blocks.
constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr uint32_t MEM_COMMIT = 0x00001000;
constexpr uint32_t MEM_RESERVE = 0x00002000;
constexpr uint32_t MEM_RELEASE = 0x00008000;
constexpr uint32_t PAGE_READWRITE = 0x04;

// Time zones.
constexpr uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;
constexpr uint32_t TIME_ZONE_ID_UNKNOWN = 0;
constexpr uint32_t TIME_ZONE_ID_STANDARD = 1;
constexpr uint32_t TIME_ZONE_ID_DAYLIGHT = 2;

// Registry.
constexpr long ERROR_SUCCESS = 0;
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

// Integer resource names and types (MAKEINTRESOURCE).
inline const char* IntResource(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}
inline const char* const RT_BITMAP = IntResource(2);

// The current user's registry root.
inline const RegKey HKEY_CURRENT_USER =
    reinterpret_cast<RegKey>(static_cast<uintptr_t>(0x80000001u));

// ---------------------------------------------------------------------------
// Host state (supplied by the host of the backend that is linked in).

extern int PreviewMode;          // 1 in a preview window, else 0
extern Instance ModuleInstance;  // every resource is loaded through it
extern Window SaverWindow;       // the saver window, once created

// The default handling of the saver window's messages: closing on input in
// full screen, everything else to the system's default procedure.
intptr_t HostDefaultProc(Window window, unsigned message, uintptr_t wParam,
                         intptr_t lParam);

// ---------------------------------------------------------------------------
// Clock and time zone (kernel).

void GetLocalTime(SystemTime* time);
void GetSystemTime(SystemTime* time);
uint32_t GetTimeZoneInformation(TimeZoneInformation* zone);
uint32_t GetTickCount();  // milliseconds since an arbitrary start

// Local time in a zone of the tz database ("Europe/Berlin"), which has no
// Windows namesake: at an instant (Unix seconds, UTC), the offset, whether
// it is daylight-saving time and the zone's abbreviation ("CEST", "-03"),
// always terminated. The portable backend reads the system's zoneinfo
// files; the win32 backend asks icu.dll (Windows 10 1903 and later) where it
// is present and otherwise uses the rules the program carries, made from
// tzdata. False, with *info zeroed, for an unknown or malformed zone. Safe
// to call from several threads at once.
struct ZoneTimeInfo {
    int32_t offsetSeconds;  // east of UTC: local = UTC + offset
    int32_t daylight;       // 1 in daylight-saving time
    char abbreviation[16];
};
bool GetZoneTimeInformation(const char* zone, int64_t unixSeconds, ZoneTimeInfo* info);

// The tz database's name of the user's own zone, terminated within size
// bytes; false (out empty) where the system does not say.
bool GetLocalZoneName(char* out, size_t size);

// ---------------------------------------------------------------------------
// Processors (kernel).

// The calling process (a pseudo handle, nothing to close).
Process GetCurrentProcess();
// The processors the process may run on: bit k of *processMask for
// processor k (the first 64), and of *systemMask those the machine has.
// Nonzero on success.
int GetProcessAffinityMask(Process process, uintptr_t* processMask, uintptr_t* systemMask);

// Regional settings: the profile section "intl" (iDate, iTime, sDate, sTime,
// s1159, s2359). The portable backend answers from the LC_TIME locale and the
// [intl] section of the settings file, in UTF-8.
unsigned GetProfileIntA(const char* section, const char* key, int fallback);
uint32_t GetProfileStringA(const char* section, const char* key,
                           const char* fallback, char* out, uint32_t size);

// ---------------------------------------------------------------------------
// Resources and strings.

// The portable backend gives the weekday names (16 to 22) in the language of
// the regional settings, as a localised string table would.
int LoadStringA(Instance instance, unsigned id, char* out, int size);

// The character after the one at text, in the code page of the "A" calls
// (text itself at the terminator). On the portable backend that code page is
// UTF-8: a character is a valid sequence, or a byte that begins none.
const char* CharNextA(const char* text);

ResourceInfo FindResourceA(Instance instance, const char* name, const char* type);
uint32_t SizeofResource(Instance instance, ResourceInfo info);
// The loaded bytes are the program's own writable copy (the Earth picture's
// pixels are rewritten in place); they live until FreeResource.
ResourceData LoadResource(Instance instance, ResourceInfo info);
void* LockResource(ResourceData data);
int FreeResource(ResourceData data);

// A JPEG picture among the resources, decoded into 32-bit pixels the way
// GetDIBits fills a buffer; there is no Windows namesake (the win32 backend
// uses the system's Windows Imaging Component, the portable one
// libjpeg-turbo). header->biSize must be 40. With bits null, only header is
// filled: biWidth and biHeight (negative: rows top first), biPlanes 1,
// biBitCount 32, biCompression 0 (BI_RGB) and biSizeImage, the bytes the
// pixels take. With bits, header must be as that first call filled it: the
// picture's pixels are written there, blue, green, red and an unused byte
// each, rows top first and packed, never more than biSizeImage bytes.
// Returns the number of rows, or 0 when the resource is missing, is not a
// JPEG, is damaged, or (with bits) is not of the header's size. Safe to call
// from several threads at once.
int GetJpegResourceBits(Instance instance, const char* name, const char* type,
                        BitmapInfoHeader* header, void* bits);

// A band of a JPEG picture among the resources, read a row at a time, top
// first: rows firstRow .. firstRow + rowCount - 1, the same pixels as
// GetJpegResourceBits gives for them with bitCount 8 (grey), 24 or 32, each
// row width * bitCount / 8 bytes. There is no Windows namesake. The
// portable backend decodes only what the band needs: the restart intervals
// that hold it and, for a picture with subsampled colour, one on either
// side; the win32 one asks the Windows Imaging Component for the band's
// rows. Open gives null when the resource is missing, is not a JPEG, is
// damaged or does not hold the rows; Read false once the band is read or
// when the data are damaged; Close frees the handle (null does nothing).
// A handle serves one thread at a time; any number may be open at once.
struct JpegRows;
JpegRows* OpenJpegResourceRows(Instance instance, const char* name, const char* type, int bitCount,
                               int firstRow, int rowCount);
bool ReadJpegResourceRow(JpegRows* rows, void* row);
void CloseJpegResourceRows(JpegRows* rows);

// Pictures and transfers for the cloud map. There are no Windows namesakes:
// the win32 backend uses the Windows Imaging Component and WinHTTP, the
// portable one libjpeg-turbo, libpng and libcurl.

// A JPEG or PNG picture in memory: its declared size, read from its header
// alone. False when the bytes are neither or the header is damaged.
bool GetPictureSize(const void* bytes, size_t size, int* width, int* height);

// The same picture decoded to grey (sRGB-coded; colour pictures by their
// luminance) and, with pixelBytes 2, alpha after each grey byte (255 where
// the picture has none); pixelBytes 1 gives the grey alone. Rows top first
// and packed, at out (width * height * pixelBytes bytes). False when the
// picture is damaged or cut short, or is not of that size.
bool GetPictureGreyAlpha(const void* bytes, size_t size, int width, int height, uint8_t* out, int pixelBytes);

// One HTTP GET, redirects not followed.
struct FetchRequest {
    const char* url;
    const char* userAgent;
    const char* ifNoneMatch;       // an ETag, or null
    const char* ifModifiedSince;   // an HTTP date, or null
    size_t maxBytes;               // a longer body ends the transfer (TooLarge)
    int connectSeconds;            // the limit on reaching the server
    int wholeSeconds;              // the limit on the whole transfer
    bool (*stop)();                // asked now and then: true ends the transfer (Stopped); may be null
};

enum class FetchOutcome : int32_t {
    Answered = 0,   // the server answered: status, headers and body
    NoNetwork,      // no connection could be made (refused, unreachable)
    NameNotFound,   // the host's name did not resolve
    SecureFailed,   // TLS: the handshake or the certificate failed
    TimedOut,       // a limit of time ran out
    TooLarge,       // the body passed maxBytes
    Failed,         // anything else (the error says)
    Stopped,        // stop said so
};

struct FetchReply {
    FetchOutcome outcome = FetchOutcome::Failed;
    int status = 0;                  // the HTTP status, when answered
    uint8_t* body = nullptr;         // malloc'd; the caller frees it
    size_t bodySize = 0;
    char etag[256] = {};             // the answer's validators, empty when absent
    char lastModified[64] = {};
    char location[2048] = {};        // a redirect's target as the server gave it; empty when none
    char error[256] = {};            // what went wrong, one line
};

// Makes the request; reply is always written. Safe to call from any thread.
void FetchUrl(const FetchRequest& request, FetchReply* reply);

// Movable memory blocks.
MemoryBlock GlobalAlloc(unsigned flags, size_t bytes);
void* GlobalLock(MemoryBlock block);
int GlobalUnlock(MemoryBlock block);
MemoryBlock GlobalFree(MemoryBlock block);  // 0 on success

// Large blocks of zero-filled pages, for pictures: the logic passes address
// null, MEM_COMMIT | MEM_RESERVE and PAGE_READWRITE, and frees with
// MEM_RELEASE and size 0. Null when the memory cannot be had. The portable
// backend backs a block of 2 MB or more with the kernel's huge pages, so a
// fresh picture costs a few page faults instead of one per 4 KB. Safe to
// call from several threads at once.
void* VirtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect);
int VirtualFree(void* address, size_t size, uint32_t freeType);

// ---------------------------------------------------------------------------
// The setting: the registry of the current user. The portable backend keeps
// the saver's key in $XDG_CONFIG_HOME/terralume/terralume.conf.

long RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options,
                   uint32_t access, RegKey* result);
long RegQueryValueExA(RegKey key, const char* name, uint32_t* reserved,
                      uint32_t* type, uint8_t* data, uint32_t* size);
long RegCreateKeyExA(RegKey key, const char* subKey, uint32_t reserved,
                     char* keyClass, uint32_t options, uint32_t access,
                     void* security, RegKey* result, uint32_t* disposition);
long RegSetValueExA(RegKey key, const char* name, uint32_t reserved,
                    uint32_t type, const uint8_t* data, uint32_t size);
long RegCloseKey(RegKey key);

// ---------------------------------------------------------------------------
// Dialog controls and message boxes.

intptr_t SendDlgItemMessageA(Window dialog, int id, unsigned message,
                             uintptr_t wParam, intptr_t lParam);
unsigned IsDlgButtonChecked(Window dialog, int id);
int EndDialog(Window dialog, intptr_t result);
int MessageBoxA(Window owner, const char* text, const char* caption, unsigned type);

// ---------------------------------------------------------------------------
// Timer and cursor.

uintptr_t SetTimer(Window window, uintptr_t id, unsigned milliseconds, void* proc);
int KillTimer(Window window, uintptr_t id);
int ShowCursor(int show);

// ---------------------------------------------------------------------------
// Surfaces and drawing (USER and GDI).

Surface GetDC(Window window);
int ReleaseDC(Window window, Surface surface);
int GetClientRect(Window window, Rect* rect);
int GetTextMetricsA(Surface surface, TextMetric* metric);
int GetDeviceCaps(Surface surface, int index);

Surface CreateCompatibleDC(Surface surface);
int DeleteDC(Surface surface);
Bitmap CreateCompatibleBitmap(Surface surface, int width, int height);
Brush GetStockObject(int object);  // only BLACK_BRUSH is used
Pen CreatePen(int style, int width, ColorRef color);
Brush CreateSolidBrush(ColorRef color);
ColorRef GetSysColor(int index);

// A font of height pixels: above 0 the cell height (tmHeight), below 0 the
// character height, 0 a default size; faceName names the typeface. The
// portable backend reads faceName as a fontconfig pattern and honours only
// the height and the face.
Font CreateFontA(int height, int width, int escapement, int orientation, int weight,
                 uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                 uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                 uint32_t pitchAndFamily, const char* faceName);

// SelectObject returns the object of the same kind selected before.
Bitmap SelectObject(Surface surface, Bitmap bitmap);
Pen SelectObject(Surface surface, Pen pen);
Brush SelectObject(Surface surface, Brush brush);
Font SelectObject(Surface surface, Font font);
int DeleteObject(Bitmap bitmap);
int DeleteObject(Pen pen);
int DeleteObject(Brush brush);
int DeleteObject(Palette palette);
int DeleteObject(Font font);

int FillRect(Surface surface, const Rect* rect, Brush brush);  // right, bottom excluded
int BitBlt(Surface target, int x, int y, int width, int height, Surface source,
           int sourceX, int sourceY, uint32_t rop);
int Polyline(Surface surface, const Point* points, int count);  // last point not drawn
ColorRef GetPixel(Surface surface, int x, int y);
ColorRef SetPixel(Surface surface, int x, int y, ColorRef color);

// Device-independent bitmaps: header points at a BitmapInfoHeader followed by
// its colour table (RGB quads, or 16-bit palette indices with DIB_PAL_COLORS).
int SetStretchBltMode(Surface surface, int mode);
int StretchDIBits(Surface surface, int x, int y, int width, int height,
                  int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                  const void* bits, const BitmapInfoHeader* header,
                  unsigned usage, uint32_t rop);  // lines drawn; -1 or 0 on failure
int SetDIBitsToDevice(Surface surface, int x, int y, uint32_t width, uint32_t height,
                      int sourceX, int sourceY, unsigned startScan, unsigned scanLines,
                      const void* bits, const BitmapInfoHeader* header, unsigned usage);

Palette CreatePalette(const LogPalette* palette);
Palette SelectPalette(Surface surface, Palette palette, int forceBackground);
unsigned RealizePalette(Surface surface);

// Text, in the surface's current font. DrawTextA with DT_CALCRECT draws
// nothing and sets rect's right and bottom to the text's extent.
int SetBkMode(Surface surface, int mode);
ColorRef SetBkColor(Surface surface, ColorRef color);
ColorRef SetTextColor(Surface surface, ColorRef color);
int DrawTextA(Surface surface, const char* text, int length, Rect* rect, unsigned format);
int GetTextFaceA(Surface surface, int size, char* out);  // the current font's face; 0 on failure

// Bitmaps and icons.
Bitmap LoadBitmapA(Instance instance, const char* name);  // in the display's format
int GetObjectA(Bitmap bitmap, int size, BitmapObject* out);
long GetBitmapBits(Bitmap bitmap, long bytes, void* out);
Icon CreateIcon(Instance instance, int width, int height, uint8_t planes,
                uint8_t bitsPixel, const uint8_t* andBits, const uint8_t* xorBits);
int DrawIcon(Surface surface, int x, int y, Icon icon);
int DestroyIcon(Icon icon);

}  // namespace plat

#endif
