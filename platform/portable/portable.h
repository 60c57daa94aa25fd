// portable.h - what the Linux hosts and the tests ask of the portable backend
// beyond platform.h: software windows and their pixels, the display's
// properties, the timer queue, a test clock, the settings file, and the one
// way every file is written.
//
// Nothing in ephemeris/, mapdata/ or display/ includes this header.
#ifndef TERRALUME_PLATFORM_PORTABLE_H
#define TERRALUME_PLATFORM_PORTABLE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace portable {

using WindowProc = intptr_t (*)(plat::Window, unsigned, uintptr_t, intptr_t);

// ---------------------------------------------------------------------------
// Software windows. The client area is a 32-bit framebuffer, one uint32_t
// 0x00RRGGBB per pixel, rows top first, stride in pixels. A window of 0 by 0
// pixels is allowed.

plat::Window CreateSoftwareWindow(int width, int height, WindowProc proc);
void DestroySoftwareWindow(plat::Window window);  // frees it; sends nothing
void ResizeSoftwareWindow(plat::Window window, int width, int height);  // cleared to black

struct Framebuffer {
    const uint32_t* pixels;
    int width;
    int height;
    int stride;
};
Framebuffer WindowPixels(plat::Window window);

// The rectangle of the client area changed since the last call.
bool TakeDamage(plat::Window window, plat::Rect* damage);

// Calls the window's procedure.
intptr_t SendMessage(plat::Window window, unsigned message, uintptr_t wParam, intptr_t lParam);

// ---------------------------------------------------------------------------
// The display, as GetDeviceCaps and GetSysColor report it. Depth 32 (the
// default), 8, 4 or 1 bits per pixel; the pixels stay 32-bit whatever it says.

void SetDisplayDepth(int bitsPerPixel);

// The status line's font: its pixel size, and its fontconfig pattern.
void SetFontSize(int pixelSize, int screenHeight);
void SetFontPattern(const char* pattern);

// ---------------------------------------------------------------------------
// Timers set with plat::SetTimer. The host asks for the milliseconds until the
// next one is due (-1 when none runs) and dispatches WM_TIMER for those due.

int MillisecondsToNextTimer(plat::Window window);
void DispatchDueTimers(plat::Window window);

// ---------------------------------------------------------------------------
// The clock. By default the system clock; a test clock, once set, is what
// GetLocalTime, GetSystemTime, GetTimeZoneInformation and GetTickCount read,
// and it moves only when advanced. The zone is the TZ rule in effect.

void SetTestClock(int64_t unixSeconds, int milliseconds);
void AdvanceTestClock(int milliseconds);
void UseSystemClock();
void SetTimeZone(const char* tz);  // as the TZ variable; null for the system's

// ---------------------------------------------------------------------------
// Settings: the file standing in for the saver's registry key and the [intl]
// profile section. By default $XDG_CONFIG_HOME/terralume/terralume.conf
// (~/.config when unset).

void SetSettingsFile(const char* path);  // also allows the warnings again, reads anew


// The "intl" value that a locale's date and time formats give.
bool IntlValueFromLocale(const char* dateFormat, const char* timeFormat, const char* ampmFormat,
                         const char* am, const char* pm, const char* key, char* out,
                         size_t size);

// ---------------------------------------------------------------------------
// Files the program writes (files.cpp): a regular or new file through a
// temporary file beside it, renamed over it at the end and keeping its mode;
// a symbolic link followed; "-" standard output; a character device or a
// FIFO with a reader written in place; anything else refused. A stop signal
// during the write removes the temporary file. `why` is the reason for a
// failure, as the system words it.

struct OutputFile {
    int fd = -1;
    bool through = false;    // written in place: standard output, a device, a FIFO
    int error = 0;           // errno of the first failed write
    int slot = -1;           // the signal handler's record of the temporary file
    std::string target;      // the file replaced (or written through)
    std::string temporary;   // beside it; empty when through
};

bool OpenOutputFile(const char* path, OutputFile* file, std::string* why);
// One of the program's own files: whatever is at path (a link) replaced, never followed.
bool OpenOwnOutputFile(const char* path, OutputFile* file, std::string* why);
bool WriteOutputFile(OutputFile* file, const void* data, size_t size);
bool CommitOutputFile(OutputFile* file, std::string* why);  // flushed, closed, renamed
void DiscardOutputFile(OutputFile* file);                  // closed, temporary removed
bool WriteWholeFile(const char* path, const std::string& text, std::string* why);

// The user's home folder: HOME when absolute, else the password database;
// empty when neither says.
std::string HomeFolder();

// One of the user's base folders: the XDG variable when it is an absolute
// path, else underHome in the home folder (HOME, else the password
// database); empty when there is none. Every user folder comes from here.
std::string UserFolder(const char* variable, const char* underHome);

// A folder made with the folders above it (mode 700 for what is made);
// false with errno set when it is not a folder afterwards.
bool MakeFolders(const std::string& path);

// ---------------------------------------------------------------------------
// Headless dialogs: a dialog window without pixels, so a dialog procedure
// runs without a display (counted by LiveObjectCount while it lives). Check
// boxes keep what BM_SETCHECK gives them; EndDialog records its result.
// MessageBoxA shows nothing on this backend: it records the box and answers
// IDOK.

// A headless dialog with the check boxes of an embedded dialog template.
plat::Window CreateHeadlessDialog(int dialogId = 0);
void DestroyHeadlessDialog(plat::Window dialog);
bool HeadlessDialogEnded(plat::Window dialog, intptr_t* result);  // and its result

struct MessageBoxRecord {
    int count;            // message boxes shown so far in the process
    const char* text;     // of the last one; valid until the next
    const char* caption;
    plat::Window owner;
    unsigned type;
};
MessageBoxRecord LastMessageBox();

// ---------------------------------------------------------------------------
// Faults on request, so the logic's fallbacks are tested: StretchDIBits fails
// for a source wider than this many pixels (0: never fails), returning
// result: -1 as GDI reports a failure, or 0 as some drivers do.

void FailStretchWiderThan(int sourceWidth, int result = -1);

// The platform objects alive now, for leak checks.
int LiveObjectCount();

// How many processors the process may run on (its affinity), 1 or more: as
// many threads as are worth starting.
int UsableProcessors();

}  // namespace portable

#endif
