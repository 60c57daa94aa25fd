// resources.cpp - the program's resources on the portable backend: the
// embedded data files, the string table and the dialog template.
//
// FindResourceA finds an embedded file by name and type; LoadResource makes
// the program's own writable copy of its bytes (the Earth picture's pixels are
// rewritten in place), which lives until FreeResource and counts in
// portable::LiveObjectCount meanwhile.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

#include "platform/portable/embedded.h"
#include "platform/portable/objects.h"
#include "resources/dialog_styles.h"
#include "resources/resource_ids.h"

extern "C" {
extern const uint8_t terralume_embedded_earth[], terralume_embedded_earth_end[];
extern const uint8_t terralume_embedded_moonicon[], terralume_embedded_moonicon_end[];
extern const uint8_t terralume_embedded_mapdata[], terralume_embedded_mapdata_end[];
extern const uint8_t terralume_embedded_day2048[], terralume_embedded_day2048_end[];
extern const uint8_t terralume_embedded_night2048[], terralume_embedded_night2048_end[];
extern const uint8_t terralume_embedded_day4096[], terralume_embedded_day4096_end[];
extern const uint8_t terralume_embedded_night4096[], terralume_embedded_night4096_end[];
extern const uint8_t terralume_embedded_water2048[], terralume_embedded_water2048_end[];
extern const uint8_t terralume_embedded_moon[], terralume_embedded_moon_end[];
}

namespace {

constexpr unsigned BitmapType = 2;  // RT_BITMAP
constexpr uint32_t BitmapFileHeaderSize = 14;

struct EmbeddedFile {
    const char* name;
    unsigned typeId;       // integer type, or 0 for a named one
    const char* typeName;  // named type, or null
    const uint8_t* start;
    const uint8_t* end;
    uint32_t skip;         // leading bytes that are not part of the resource
};

// Bitmaps are stored as .bmp files; the resource is the packed DIB after the
// file header, as windres makes it.
const EmbeddedFile EmbeddedFiles[] = {
    {"earth", BitmapType, nullptr, terralume_embedded_earth, terralume_embedded_earth_end,
     BitmapFileHeaderSize},
    {"moonicon", BitmapType, nullptr, terralume_embedded_moonicon,
     terralume_embedded_moonicon_end, BitmapFileHeaderSize},
    {"MapData", 0, "MAPVECTORS", terralume_embedded_mapdata, terralume_embedded_mapdata_end, 0},
    {"day2048", 0, "JPEG", terralume_embedded_day2048, terralume_embedded_day2048_end, 0},
    {"night2048", 0, "JPEG", terralume_embedded_night2048, terralume_embedded_night2048_end, 0},
    {"day4096", 0, "JPEG", terralume_embedded_day4096, terralume_embedded_day4096_end, 0},
    {"night4096", 0, "JPEG", terralume_embedded_night4096, terralume_embedded_night4096_end, 0},
    {"water2048", 0, "JPEG", terralume_embedded_water2048, terralume_embedded_water2048_end, 0},
    {"moon", 0, "JPEG", terralume_embedded_moon, terralume_embedded_moon_end, 0},
};

struct LoadedResource {
    uint8_t* bytes;
    uint32_t size;
};

bool IsIntResource(const char* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// An integer resource id from IntResource, or from a "#NNN" text; 0 when the
// value is a plain name.
unsigned IntegerId(const char* p) {
    if (IsIntResource(p)) return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
    if (p[0] != '#') return 0;
    unsigned id = 0;
    for (const char* c = p + 1; *c; ++c) {
        if (*c < '0' || *c > '9' || id > 0xFFFF) return 0;
        id = id * 10 + unsigned(*c - '0');
    }
    return id <= 0xFFFF ? id : 0;
}

bool SameText(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Whether key (a name or type as the caller passes it) names an entry with
// integer id (0 for none) or text (null for none).
bool Matches(const char* key, unsigned id, const char* text) {
    if (key == nullptr) return false;
    unsigned keyId = IntegerId(key);
    if (keyId != 0) return id == keyId;
    return text != nullptr && SameText(key, text);
}

// A test's stand-in for one embedded file, with the name and type it replaces.
struct Override {
    bool active;
    const EmbeddedFile* replaced;
    bool missing;
    EmbeddedFile file;
};
Override CurrentOverride = {};

const EmbeddedFile* FindFile(const char* name, const char* type) {
    for (const EmbeddedFile& file : EmbeddedFiles) {
        if (CurrentOverride.active && CurrentOverride.replaced == &file) {
            if (!CurrentOverride.missing && Matches(type, file.typeId, file.typeName) &&
                Matches(name, 0, file.name))
                return &CurrentOverride.file;
            continue;
        }
        if (Matches(type, file.typeId, file.typeName) && Matches(name, 0, file.name) &&
            uint32_t(file.end - file.start) >= file.skip)
            return &file;
    }
    return nullptr;
}

// The string table, from the definitions terralume.rc uses.
struct StringEntry {
    unsigned id;
    const char* text;
};

const StringEntry StringTable[] = {
#define TERRALUME_STRING(id, text) {id, text},
#include "resources/strings.def"
#undef TERRALUME_STRING
};

// Dialog 2003, likewise.
const portable::EmbeddedControl ConfigureControls[] = {
#define TERRALUME_DIALOG(id, x, y, width, height, style, caption, points, font)
#define TERRALUME_CONTROL(id, className, text, style, x, y, width, height) \
    {id, className, text, uint32_t(style), x, y, width, height},
#define TERRALUME_DIALOG_END()
#include "resources/dialog.def"
#undef TERRALUME_DIALOG
#undef TERRALUME_CONTROL
#undef TERRALUME_DIALOG_END
};

const portable::EmbeddedDialog Dialogs[] = {
#define TERRALUME_DIALOG(id, x, y, width, height, style, caption, points, font)   \
    {id, x, y, width, height, uint32_t(style), caption, points, font, ConfigureControls, \
     int(sizeof ConfigureControls / sizeof ConfigureControls[0])},
#define TERRALUME_CONTROL(id, className, text, style, x, y, width, height)
#define TERRALUME_DIALOG_END()
#include "resources/dialog.def"
#undef TERRALUME_DIALOG
#undef TERRALUME_CONTROL
#undef TERRALUME_DIALOG_END
};

}  // namespace

namespace portable {

bool FindEmbedded(const char* name, const char* type, const uint8_t** bytes, uint32_t* size) {
    const EmbeddedFile* file = FindFile(name, type);
    *bytes = file ? file->start + file->skip : nullptr;
    *size = file ? uint32_t(file->end - file->start) - file->skip : 0;
    return file != nullptr;
}

void OverrideEmbedded(const char* name, const char* type, const uint8_t* bytes, uint32_t size) {
    ClearEmbeddedOverride();
    const EmbeddedFile* file = FindFile(name, type);
    if (file == nullptr) return;
    CurrentOverride.active = true;
    CurrentOverride.replaced = file;
    CurrentOverride.missing = bytes == nullptr;
    CurrentOverride.file = *file;
    CurrentOverride.file.start = bytes;
    CurrentOverride.file.end = bytes + (bytes ? size : 0);
    CurrentOverride.file.skip = 0;
}

void ClearEmbeddedOverride() { CurrentOverride = {}; }

const EmbeddedDialog* FindEmbeddedDialog(int id) {
    for (const EmbeddedDialog& dialog : Dialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

}  // namespace portable

namespace plat {

// The instance is not consulted: the program has one set of resources.
ResourceInfo FindResourceA(Instance, const char* name, const char* type) {
    const EmbeddedFile* file = FindFile(name, type);
    return reinterpret_cast<ResourceInfo>(const_cast<EmbeddedFile*>(file));
}

uint32_t SizeofResource(Instance, ResourceInfo info) {
    if (info == nullptr) return 0;
    const auto* file = reinterpret_cast<const EmbeddedFile*>(info);
    return uint32_t(file->end - file->start) - file->skip;
}

ResourceData LoadResource(Instance instance, ResourceInfo info) {
    if (info == nullptr) return nullptr;
    const auto* file = reinterpret_cast<const EmbeddedFile*>(info);
    uint32_t size = SizeofResource(instance, info);
    auto* loaded = static_cast<LoadedResource*>(std::malloc(sizeof(LoadedResource)));
    if (loaded == nullptr) return nullptr;
    loaded->bytes = static_cast<uint8_t*>(portable::AllocateZeroed(size ? size : 1));
    if (loaded->bytes == nullptr) {
        std::free(loaded);
        return nullptr;
    }
    std::memcpy(loaded->bytes, file->start + file->skip, size);
    loaded->size = size;
    portable::AddLiveObjects(+1);
    return reinterpret_cast<ResourceData>(loaded);
}

void* LockResource(ResourceData data) {
    return data ? reinterpret_cast<LoadedResource*>(data)->bytes : nullptr;
}

int FreeResource(ResourceData data) {
    if (data == nullptr) return 0;
    auto* loaded = reinterpret_cast<LoadedResource*>(data);
    portable::FreeZeroed(loaded->bytes, loaded->size ? loaded->size : 1);
    std::free(loaded);
    portable::AddLiveObjects(-1);
    return 0;
}

// Copies at most size - 1 bytes, cut between characters, and always ends the
// text; a missing entry gives the empty text. Returns the number of bytes
// copied. The weekday names (16 to 22) are the user's: the table is in the
// language of the regional settings, as a localised one would be.
int LoadStringA(Instance, unsigned id, char* out, int size) {
    if (out == nullptr || size <= 0) return 0;
    const char* text = "";
    for (const StringEntry& entry : StringTable)
        if (entry.id == (id & 0xFFFF)) text = entry.text;
    const unsigned weekday = (id & 0xFFFF) - IDS_WEEKDAY_SUNDAY;
    if (weekday <= 6) {
        if (const char* name = portable::WeekdayName(int(weekday))) text = name;
    }
    const size_t all = std::strlen(text);
    size_t length = 0;
    while (length < all) {
        const size_t next = portable::Utf8Length(text + length, all - length);
        if (length + next > size_t(size - 1)) break;
        length += next;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return int(length);
}

}  // namespace plat
