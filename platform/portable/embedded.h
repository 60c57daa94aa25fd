// embedded.h - the portable backend's embedded resources, for the backend's
// own files (LoadBitmapA in dib.cpp, the dialog in dialogs.cpp).
//
// The data files of resources/ are compiled into the program; the string
// table and dialog 2003 come from the same definitions terralume.rc uses.
#ifndef TERRALUME_PLATFORM_PORTABLE_EMBEDDED_H
#define TERRALUME_PLATFORM_PORTABLE_EMBEDDED_H

#include <cstdint>

namespace portable {

// Finds the embedded resource of that name and type, as FindResourceA does:
// a name or type is a text (compared without regard to case; "#NNN" stands
// for the integer NNN) or an integer made with plat::IntResource. A bitmap
// (plat::RT_BITMAP) is the packed DIB: header, colour table, pixels, with no
// file header. Sets *bytes and *size and returns true when found; otherwise
// returns false and sets them to null and 0. The bytes are read-only and last
// as long as the program.
bool FindEmbedded(const char* name, const char* type, const uint8_t** bytes, uint32_t* size);

// Tests only: while set, the resource of that name and type is the given
// bytes instead of the embedded file (a missing one for null), as
// FindResourceA, LoadResource and FindEmbedded see it. The bytes must outlive
// the override; ClearEmbeddedOverride restores the embedded file.
void OverrideEmbedded(const char* name, const char* type, const uint8_t* bytes, uint32_t size);
void ClearEmbeddedOverride();

// Dialog templates, in dialog units. Control styles include WS_CHILD and
// WS_VISIBLE; the controls are in tab order.
struct EmbeddedControl {
    int id;                 // -1 for the static text
    const char* className;  // "Button" or "Static"
    const char* text;
    uint32_t style;
    int x, y, width, height;
};

struct EmbeddedDialog {
    int id;
    int x, y, width, height;
    uint32_t style;
    const char* caption;
    int pointSize;
    const char* font;
    const EmbeddedControl* controls;
    int controlCount;
};

// The dialog with that identifier, or null.
const EmbeddedDialog* FindEmbeddedDialog(int id);

}  // namespace portable

#endif
