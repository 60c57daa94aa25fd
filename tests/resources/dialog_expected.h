// dialog_expected.h - dialog 2003 as the configuration dialog is laid out,
// for the tests that read it from each build's resources.
#ifndef TERRALUME_TESTS_DIALOG_EXPECTED_H
#define TERRALUME_TESTS_DIALOG_EXPECTED_H

#include <cstdint>

struct ExpectedControl {
    int id;
    const char* className;
    const char* text;  // the about text is checked apart
    uint32_t style;    // with WS_CHILD and WS_VISIBLE
    int x, y, width, height;
};

constexpr uint32_t ExpectedDialogStyle = 0x80000000u | 0x10000000u | 0x00C00000u | 0x00080000u |
                                         0x0080u | 0x0040u;  // popup, visible, caption, sysmenu, modal frame, font
constexpr uint32_t ChildVisible = 0x40000000u | 0x10000000u;
constexpr uint32_t Group = 0x00020000u, TabStop = 0x00010000u;

// The dialog's place and size in dialog units.
constexpr int ExpectedDialogX = 34, ExpectedDialogY = 32, ExpectedDialogWidth = 217, ExpectedDialogHeight = 187;

const ExpectedControl ExpectedControls[] = {
    {1, "Button", "OK", ChildVisible | 0x1 | Group | TabStop, 60, 167, 40, 14},        // default push button
    {2, "Button", "Cancel", ChildVisible | 0x0 | TabStop, 116, 167, 40, 14},          // push button
    {101, "Button", "Show &moon", ChildVisible | 0x3 | TabStop, 12, 98, 150, 10},    // automatic check box
    {102, "Button", "Twilight and city lights", ChildVisible | 0x3 | TabStop, 12, 111, 150, 10},
    {103, "Button", "Show cities and their local times", ChildVisible | 0x3 | TabStop, 12, 124, 160, 10},
    {110, "Button", "Keep the desktop wallpaper up to date", ChildVisible | 0x3 | TabStop, 12, 137, 160, 10},
    {111, "Button", "Live clouds (downloads a cloud map every three hours)", ChildVisible | 0x3 | TabStop, 12, 150,
     200, 10},
    {-1, "Static", nullptr, ChildVisible | 0x1 | Group, 6, 8, 205, 86},               // centred text
};
constexpr int ExpectedControlCount = int(sizeof ExpectedControls / sizeof ExpectedControls[0]);

// The about text's nine lines; the credit lines are checked for their names.
constexpr int AboutLineCount = 10;
const char* const ExpectedAboutLines[AboutLineCount] = {
    "Terralume Screen Saver", "Version 3.3", "", nullptr, nullptr, "Clouds: Contains modified EUMETSAT data",
    "https://quillmark.example/", "",
    "For information and updates visit:", "https://quillmark.example/terralume/",
};

#endif
