// embedded_data.cpp - the resource data files, embedded into the portable
// build at build time, so nothing is looked up on disk at run time.
//
// Each file becomes a read-only byte array between the symbols
// terralume_embedded_NAME and terralume_embedded_NAME_end;
// platform/portable/resources.cpp names them and hands out writable copies.
// TERRALUME_RESOURCE_DIR is the absolute path of resources/, set by CMake.

#define TERRALUME_EMBED(symbol, file)                             \
    ".section .rodata\n"                                          \
    ".balign 16\n"                                                \
    ".globl " symbol "\n"                                         \
    ".globl " symbol "_end\n"                                     \
    symbol ":\n"                                                  \
    ".incbin \"" TERRALUME_RESOURCE_DIR "/" file "\"\n"           \
    symbol "_end:\n"                                              \
    ".byte 0\n"                                                   \
    ".previous\n"

asm(TERRALUME_EMBED("terralume_embedded_earth", "earth.bmp")
    TERRALUME_EMBED("terralume_embedded_moonicon", "moonicon.bmp")
    TERRALUME_EMBED("terralume_embedded_mapdata", "mapdata.bin")
    TERRALUME_EMBED("terralume_embedded_day2048", "day2048.jpg")
    TERRALUME_EMBED("terralume_embedded_night2048", "night2048.jpg")
    TERRALUME_EMBED("terralume_embedded_day4096", "day4096.jpg")
    TERRALUME_EMBED("terralume_embedded_night4096", "night4096.jpg")
    TERRALUME_EMBED("terralume_embedded_water2048", "water2048.jpg")
    TERRALUME_EMBED("terralume_embedded_moon", "moon.jpg"));
