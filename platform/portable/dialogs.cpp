// dialogs.cpp - headless dialogs and message boxes: dialog windows without
// pixels, so that a dialog procedure runs without a display.
//
// A headless dialog keeps the check-box states that BM_SETCHECK gives it and
// the result of EndDialog. Made from an embedded dialog template, it has the
// template's check boxes and no other control; made without one, every id is
// a check box. MessageBoxA shows nothing: it records the box and answers
// IDOK.
#include <strings.h>

#include <map>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/portable/embedded.h"
#include "platform/portable/objects.h"
#include "platform/portable/portable.h"

namespace {

constexpr unsigned BM_GETCHECK = 0x00F0;

struct DialogRecord {
    bool anyControl = true;          // no template: every id is a check box
    std::set<int> checkBoxes;        // the template's check boxes
    std::map<int, unsigned> checks;
    bool ended = false;
    intptr_t result = 0;
};

// Whether a button style is one of the check boxes (BS_CHECKBOX,
// BS_AUTOCHECKBOX, BS_3STATE, BS_AUTO3STATE).
bool IsCheckBoxStyle(uint32_t style) {
    const uint32_t kind = style & 0xF;
    return kind == 2 || kind == 3 || kind == 5 || kind == 6;
}

bool HasCheckBox(const DialogRecord* record, int id) {
    return record->anyControl || record->checkBoxes.count(id) != 0;
}

std::set<DialogRecord*> Dialogs;
std::string LastBoxText, LastBoxCaption;
portable::MessageBoxRecord LastBox = {0, "", "", nullptr, 0};

DialogRecord* FindDialog(plat::Window window) {
    DialogRecord* record = reinterpret_cast<DialogRecord*>(window);
    return Dialogs.count(record) != 0 ? record : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// portable.h

namespace portable {

// CreateHeadlessDialog - a dialog window without pixels.
//
// Given:
//    dialogId  an embedded dialog template, or 0
//
// Returned (function value):
//              the dialog, with the template's check boxes (for 0, a check
//              box of every id); null when there is no such template
//
// Notes:
//    1. LiveObjectCount counts the dialog until DestroyHeadlessDialog.
plat::Window CreateHeadlessDialog(int dialogId) {
    const EmbeddedDialog* layout = nullptr;
    if (dialogId != 0) {
        layout = FindEmbeddedDialog(dialogId);
        if (layout == nullptr) return nullptr;
    }
    DialogRecord* record = new DialogRecord;
    if (layout != nullptr) {
        record->anyControl = false;
        for (int i = 0; i < layout->controlCount; i++) {
            const EmbeddedControl& control = layout->controls[i];
            if (strcasecmp(control.className, "Button") == 0 && IsCheckBoxStyle(control.style)) {
                record->checkBoxes.insert(control.id);
            }
        }
    }
    Dialogs.insert(record);
    AddLiveObjects(1);
    return reinterpret_cast<plat::Window>(record);
}

void DestroyHeadlessDialog(plat::Window dialog) {
    if (DialogRecord* record = FindDialog(dialog)) {
        Dialogs.erase(record);
        delete record;
        AddLiveObjects(-1);
    }
}

bool HeadlessDialogEnded(plat::Window dialog, intptr_t* result) {
    const DialogRecord* record = FindDialog(dialog);
    if (record == nullptr || !record->ended) return false;
    if (result != nullptr) *result = record->result;
    return true;
}

MessageBoxRecord LastMessageBox() {
    return LastBox;
}

}  // namespace portable

// ---------------------------------------------------------------------------
// platform.h: dialog controls and message boxes.

namespace plat {

intptr_t SendDlgItemMessageA(Window dialog, int id, unsigned message, uintptr_t wParam,
                             intptr_t lParam) {
    (void)lParam;
    DialogRecord* record = FindDialog(dialog);
    if (record == nullptr || !HasCheckBox(record, id)) return 0;
    if (message == BM_SETCHECK) {
        record->checks[id] = static_cast<unsigned>(wParam);
        return 0;
    }
    if (message == BM_GETCHECK) return IsDlgButtonChecked(dialog, id);
    return 0;
}

unsigned IsDlgButtonChecked(Window dialog, int id) {
    const DialogRecord* record = FindDialog(dialog);
    if (record == nullptr) return 0;
    const auto found = record->checks.find(id);
    return found != record->checks.end() ? found->second : 0;
}

int EndDialog(Window dialog, intptr_t result) {
    DialogRecord* record = FindDialog(dialog);
    if (record == nullptr) return 0;
    record->ended = true;
    record->result = result;
    return 1;
}

int MessageBoxA(Window owner, const char* text, const char* caption, unsigned type) {
    LastBoxText = text != nullptr ? text : "";
    LastBoxCaption = caption != nullptr ? caption : "";
    LastBox.count++;
    LastBox.text = LastBoxText.c_str();
    LastBox.caption = LastBoxCaption.c_str();
    LastBox.owner = owner;
    LastBox.type = type;
    return IDOK;
}

}  // namespace plat
