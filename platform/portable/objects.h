// objects.h - the portable backend's drawing objects, shared by its files.
//
// A window's client area and every bitmap are 32-bit framebuffers: one
// uint32_t 0x00RRGGBB per pixel, rows top first (the top byte is always 0).
// A surface (device context) is either a window's own surface, kept for the
// window's life like a CS_OWNDC context, a memory surface that draws into the
// bitmap selected into it, or the display surface of GetDC(0), which has no
// pixels of its own.
//
// Every handle the backend gives out is recorded while it lives, so a stale or
// foreign handle is refused instead of followed; the record also gives
// portable::LiveObjectCount.
#ifndef TERRALUME_PLATFORM_PORTABLE_OBJECTS_H
#define TERRALUME_PLATFORM_PORTABLE_OBJECTS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/portable.h"

namespace portable {

// Zero-filled memory: calloc's, or for 2 MB and more a mapping the kernel
// may back with huge pages (memory.cpp).
void* AllocateZeroed(size_t bytes);
void FreeZeroed(void* block, size_t bytes);

}  // namespace portable

namespace plat {

// The allocator of framebuffers: zero-filled memory (AllocateZeroed), which
// the system hands out already black and maps only when a page is first
// written, and elements left as they are when a vector grows. A large window
// that the saver draws only in part then costs no clearing pass.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n <= size_t(-1) / sizeof(T)) {
            if (void* p = portable::AllocateZeroed(n * sizeof(T))) return static_cast<T*>(p);
        }
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t n) { portable::FreeZeroed(p, n * sizeof(T)); }
    template <typename U>
    void construct(U*) {}  // calloc's zeroes stand
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...); }
    template <typename U>
    bool operator==(const ZeroedAllocator<U>&) const { return true; }
};
using PixelVector = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

// What a window knows of each pixel row: every pixel outside x0 <= x < x1 is
// ground. Every drawing call widens the span of the rows it touches, so a
// fill of whole rows (clearing the window) rewrites only what differs.
struct RowState {
    uint32_t ground;
    int x0, x1;                     // x0 >= x1: the whole row is ground
};

struct WindowTag {
    int width, height;
    PixelVector pixels;             // width * height, stride = width
    std::vector<RowState> rows;     // height
    portable::WindowProc proc;
    SurfaceTag* surface;            // the window's own surface
    bool damaged;                   // damage holds a changed rectangle
    Rect damage;                    // changed since the last TakeDamage
};

struct BitmapTag {
    int width, height;
    PixelVector pixels;             // width * height, stride = width
    SurfaceTag* selectedInto;       // the memory surface holding it, or none
};

struct PenTag {
    int style;                      // PS_SOLID, or PS_NULL (5): draws nothing
    uint32_t pixel;                 // 0x00RRGGBB
    int selections;                 // surfaces holding it
};

struct BrushTag {
    bool hollow;                    // NULL_BRUSH: fills nothing
    uint32_t pixel;
    int selections;
};

struct PaletteTag {
    int count;                      // 1 to 256 entries
    PaletteEntry entries[256];
    uint32_t pixels[256];           // each entry as 0x00RRGGBB
    int selections;
};

struct IconTag {
    int width, height;
    std::vector<uint32_t> colour;   // the XOR image, 0x00RRGGBB
    std::vector<uint32_t> mask;     // the AND mask: 0x00FFFFFF keeps the screen, 0 clears it
};

struct MemoryTag {
    unsigned char* data;            // none for a block of 0 bytes
    size_t size;
    int locks;
};

struct SurfaceTag {
    WindowTag* window;              // a window's own surface, else none
    bool memory;                    // a memory surface (CreateCompatibleDC)
    BitmapTag* bitmap;              // the bitmap selected into a memory surface
    PenTag* pen;
    BrushTag* brush;
    PaletteTag* palette;
    int stretchMode;
    int bkMode;                     // OPAQUE (2) or TRANSPARENT (1)
    ColorRef bkColor;
    ColorRef textColor;
    FontTag* font;                  // the font selected; none: the stock font (text.cpp)
};

}  // namespace plat

namespace portable {

// Where a surface draws: its pixels, size and stride in pixels. No pixels
// (all zero) for the display surface or an invalid handle.
struct PixelTarget {
    uint32_t* pixels;
    int width;
    int height;
    int stride;
};
PixelTarget TargetOf(plat::Surface surface);

// The clipped intersection of the rectangle x0 <= x < x1, y0 <= y < y1 with
// a target; false when empty.
struct Span {
    int x0, y0, x1, y1;
};

inline bool ClipToTarget(const PixelTarget& target, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                         Span* out) {
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < target.width ? x1 : target.width;
    y1 = y1 < target.height ? y1 : target.height;
    if (x0 >= x1 || y0 >= y1) return false;
    *out = Span{int(x0), int(y0), int(x1), int(y1)};
    return true;
}

// The surface if it is a live one, else none.
plat::SurfaceTag* LiveSurface(plat::Surface surface);

// Records that the pixels of left <= x < right, top <= y < bottom (clipped to
// the window here) may have changed; only a window's surface keeps it. Every
// write to a window's pixels must be recorded: clearing the window relies on
// it.
void AddDamage(plat::Surface surface, int left, int top, int right, int bottom);

// 0x00BBGGRR to the framebuffer's 0x00RRGGBB and back.
constexpr uint32_t PixelOf(plat::ColorRef color) {
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr plat::ColorRef ColorRefOf(uint32_t pixel) {
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

// Objects of other files of the backend (loaded resources, registry keys)
// report their making (+1) and release (-1) here, for LiveObjectCount.
void AddLiveObjects(int delta);

// Text of the "A" calls is UTF-8 on this backend. A byte that begins no
// valid sequence (an overlong form, a surrogate, a cut sequence) counts as
// one character of its Latin-1 value, so no text is ever refused.
//
// The character at text, of at most available bytes (at least 1): its
// code point, and its length in bytes.
char32_t Utf8Decode(const char* text, size_t available, size_t* length);
inline size_t Utf8Length(const char* text, size_t available) {
    size_t length = 1;
    Utf8Decode(text, available, &length);
    return length;
}

// The weekday names of the user's regional settings (regional_profile.cpp), which
// the string table's entries 16 to 22 give: 0 is Sunday; null where they
// give none.
const char* WeekdayName(int weekday);
// A surface that goes away lets go of the font selected into it (text.cpp).
void ReleaseSurfaceFont(plat::SurfaceTag* surface);

// Stops every timer of a window that is going away, as destroying a window
// does on Windows, so a later window at the same address never receives it.
void KillWindowTimers(plat::Window window);

}  // namespace portable

#endif
