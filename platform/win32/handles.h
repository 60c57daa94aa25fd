// handles.h - the Windows backend's conversions between the logic's opaque
// handles and the system's own: they are the same values, retyped. Included
// after platform/platform.h and <windows.h>.
#ifndef TERRALUME_PLATFORM_WIN32_HANDLES_H
#define TERRALUME_PLATFORM_WIN32_HANDLES_H

namespace win32 {

// A plat handle as its Windows handle (W), and back (P).
template <typename Win, typename Plat>
Win W(Plat handle) { return reinterpret_cast<Win>(handle); }
template <typename Plat, typename Win>
Plat P(Win handle) { return reinterpret_cast<Plat>(handle); }

inline HDC Dc(plat::Surface surface) { return W<HDC>(surface); }
inline HWND Wnd(plat::Window window) { return W<HWND>(window); }

// The logic's spelling of HKEY_CURRENT_USER (vocabulary.cpp).
plat::RegKey LogicCurrentUser();

}  // namespace win32

#endif
