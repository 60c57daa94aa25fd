// system.cpp - the kernel, registry and USER half of the Windows backend
// beyond drawing: movable memory blocks, timers, the cursor, the registry
// of the current user, the profile, dialog controls and message boxes.
//
// Each function is the real call with the opaque handles cast back; results
// and failures (GlobalAlloc's 0, a registry error code) are the system's.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/handles.h"

namespace {

using win32::P;
using win32::W;
using win32::Wnd;

// A key of the logic as a real HKEY: the current user's root becomes the
// system's own spelling of it (the logic's is zero-extended, the system's
// sign-extended); opened keys pass through.
HKEY Key(plat::RegKey key) {
    if (key == win32::LogicCurrentUser()) return HKEY_CURRENT_USER;
    return W<HKEY>(key);
}

}  // namespace

namespace plat {

// ---------------------------------------------------------------------------
// Movable memory blocks.

MemoryBlock GlobalAlloc(unsigned flags, size_t bytes) { return P<MemoryBlock>(::GlobalAlloc(flags, bytes)); }

void* GlobalLock(MemoryBlock block) { return ::GlobalLock(W<HGLOBAL>(block)); }

int GlobalUnlock(MemoryBlock block) { return ::GlobalUnlock(W<HGLOBAL>(block)); }

MemoryBlock GlobalFree(MemoryBlock block) { return P<MemoryBlock>(::GlobalFree(W<HGLOBAL>(block))); }

void* VirtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect) {
    return ::VirtualAlloc(address, size, allocationType, protect);
}

int VirtualFree(void* address, size_t size, uint32_t freeType) { return ::VirtualFree(address, size, freeType); }

// ---------------------------------------------------------------------------
// Timers and the cursor. Timers post WM_TIMER to the window (proc is null).

uintptr_t SetTimer(Window window, uintptr_t id, unsigned milliseconds, void* proc) {
    return ::SetTimer(Wnd(window), id, milliseconds, reinterpret_cast<TIMERPROC>(proc));
}

int KillTimer(Window window, uintptr_t id) { return ::KillTimer(Wnd(window), id); }

int ShowCursor(int show) { return ::ShowCursor(show); }

// ---------------------------------------------------------------------------
// The registry. DWORD is a 32-bit unsigned long here; the logic's uint32_t
// fields go through locals of the system's type.

long RegOpenKeyExA(RegKey key, const char* subKey, uint32_t options, uint32_t access,
                   RegKey* result) {
    HKEY opened = nullptr;
    const LONG status = ::RegOpenKeyExA(Key(key), subKey, options, access, &opened);
    *result = status == ERROR_SUCCESS ? P<RegKey>(opened) : nullptr;
    return status;
}

long RegQueryValueExA(RegKey key, const char* name, uint32_t* reserved, uint32_t* type,
                      uint8_t* data, uint32_t* size) {
    DWORD reservedValue = reserved ? *reserved : 0;
    DWORD typeValue = 0;
    DWORD sizeValue = size ? *size : 0;
    const LONG status = ::RegQueryValueExA(Key(key), name, reserved ? &reservedValue : nullptr,
                                           type ? &typeValue : nullptr, data,
                                           size ? &sizeValue : nullptr);
    if (type) *type = typeValue;
    if (size) *size = sizeValue;
    return status;
}

long RegCreateKeyExA(RegKey key, const char* subKey, uint32_t reserved, char* keyClass,
                     uint32_t options, uint32_t access, void* security, RegKey* result,
                     uint32_t* disposition) {
    HKEY created = nullptr;
    DWORD dispositionValue = 0;
    const LONG status = ::RegCreateKeyExA(Key(key), subKey, reserved, keyClass, options, access,
                                          static_cast<SECURITY_ATTRIBUTES*>(security), &created,
                                          disposition ? &dispositionValue : nullptr);
    *result = status == ERROR_SUCCESS ? P<RegKey>(created) : nullptr;
    if (disposition) *disposition = dispositionValue;
    return status;
}

long RegSetValueExA(RegKey key, const char* name, uint32_t reserved, uint32_t type,
                    const uint8_t* data, uint32_t size) {
    return ::RegSetValueExA(Key(key), name, reserved, type, data, size);
}

long RegCloseKey(RegKey key) { return ::RegCloseKey(Key(key)); }

// ---------------------------------------------------------------------------
// The profile (win.ini and its registry mapping).

unsigned GetProfileIntA(const char* section, const char* key, int fallback) {
    return ::GetProfileIntA(section, key, fallback);
}

uint32_t GetProfileStringA(const char* section, const char* key, const char* fallback, char* out,
                           uint32_t size) {
    return ::GetProfileStringA(section, key, fallback, out, size);
}

const char* CharNextA(const char* text) { return ::CharNextA(text); }

// ---------------------------------------------------------------------------
// Dialog controls and message boxes.

intptr_t SendDlgItemMessageA(Window dialog, int id, unsigned message, uintptr_t wParam,
                             intptr_t lParam) {
    return ::SendDlgItemMessageA(Wnd(dialog), id, message, wParam, lParam);
}

unsigned IsDlgButtonChecked(Window dialog, int id) { return ::IsDlgButtonChecked(Wnd(dialog), id); }

int EndDialog(Window dialog, intptr_t result) { return ::EndDialog(Wnd(dialog), result); }

int MessageBoxA(Window owner, const char* text, const char* caption, unsigned type) {
    return ::MessageBoxA(Wnd(owner), text, caption, type);
}

}  // namespace plat
