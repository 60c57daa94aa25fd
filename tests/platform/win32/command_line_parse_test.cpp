// command_line_parse_test.cpp - ParseHostCommandLine over the command lines
// the system, the control panel and people write.
#include <gtest/gtest.h>

#include "platform/win32/host.h"

namespace {

struct Row {
    const char* commandLine;
    HostMode mode;
    uintptr_t window;
    bool foregroundOwner;
};

const Row Rows[] = {
    {"/s", HostFullScreen, 0, false},
    {"/S", HostFullScreen, 0, false},
    {"-s", HostFullScreen, 0, false},
    {"s", HostFullScreen, 0, false},
    {"  -/ \t/s", HostFullScreen, 0, false},
    {"/s 1234", HostFullScreen, 0, false},
    {"/c", HostConfigure, 0, true},
    {"/C", HostConfigure, 0, true},
    {"/c:1234", HostConfigure, 1234, false},
    {"-c:4294967295", HostConfigure, 4294967295u, false},
    {"/c:", HostConfigure, 0, false},
    {"/c 1234", HostConfigure, 0, true},
    {"", HostConfigure, 0, false},
    {"   ", HostConfigure, 0, false},
    {"/-/", HostConfigure, 0, false},
    {nullptr, HostConfigure, 0, false},
    {"/p 1234", HostPreview, 1234, false},
    {"/P 1234", HostPreview, 1234, false},
    {"/p\t  98765", HostPreview, 98765, false},
    {"/p1234", HostPreview, 1234, false},
    {"/l 66", HostPreview, 66, false},
    {"/p", HostPreview, 0, false},
    {"/p x", HostPreview, 0, false},
    {"/p -5", HostPreview, 0, false},
    {"/a 77", HostPasswordChange, 77, false},
    {"/A", HostPasswordChange, 0, false},
    {"/x", HostBadCommand, 0, false},
    {"q", HostBadCommand, 0, false},
    {"/1234", HostBadCommand, 0, false},
    {"/:", HostBadCommand, 0, false},
    {"\"/s\"", HostBadCommand, 0, false},
    {"/w", HostWallpaper, 0, false},
    {"-W", HostWallpaper, 0, false},
    {"/w  ", HostWallpaper, 0, false},
    {"/w once", HostWallpaperOnce, 0, false},
    {"/W ONCE ", HostWallpaperOnce, 0, false},
    {"-w -once", HostWallpaperOnce, 0, false},
    {"/wonce", HostWallpaperOnce, 0, false},
    {"/w 1234", HostBadArgument, 0, false},
    {"/w onc", HostBadArgument, 0, false},
    {"/w onceagain", HostBadArgument, 0, false},
    {"/w once more", HostBadArgument, 0, false},
};

TEST(HostCommandLine, Table) {
    for (const Row& row : Rows) {
        const HostCommand command = ParseHostCommandLine(row.commandLine);
        const char* shown = row.commandLine ? row.commandLine : "(null)";
        EXPECT_EQ(command.mode, row.mode) << shown;
        EXPECT_EQ(command.window, row.window) << shown;
        EXPECT_EQ(command.foregroundOwner, row.foregroundOwner) << shown;
    }
}

// The word a refused "w" keeps for its message: its start, cut to fit.
TEST(HostCommandLine, RefusedWallpaperWord) {
    const struct { const char* commandLine; const char* word; } rows[] = {
        {"/w 1234", "1234"},
        {"/w once more", "once more"},
        {"/w -now", "now"},
        {"/w abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw"},
    };
    for (const auto& row : rows) {
        const HostCommand command = ParseHostCommandLine(row.commandLine);
        EXPECT_EQ(command.mode, HostBadArgument) << row.commandLine;
        EXPECT_STREQ(command.word, row.word) << row.commandLine;
    }
    EXPECT_STREQ(ParseHostCommandLine("/w once").word, "");
}

}  // namespace
