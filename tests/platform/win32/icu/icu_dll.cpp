// icu_dll.cpp - the entry of the tests' icu.dll: ICU reads its data file
// (icudt72l.dat) from the DLL's own folder, as the system's icu.dll finds
// its data without being told.
#include <windows.h>

#include "unicode/putil.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(instance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return TRUE;
    char* slash = path + n;
    while (slash > path && slash[-1] != '\\' && slash[-1] != '/') slash--;
    if (slash > path) slash[-1] = '\0';
    u_setDataDirectory(path);
    return TRUE;
}
