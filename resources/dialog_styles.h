// dialog_styles.h - the window, dialog, button and static styles that
// dialog.def uses, with their Windows values. Included by terralume.rc and by
// the portable backend's copy of the dialog table; the logic never sees it.
#ifndef TERRALUME_DIALOG_STYLES_H
#define TERRALUME_DIALOG_STYLES_H

#ifndef WS_POPUP
#define WS_POPUP 0x80000000
#define WS_CHILD 0x40000000
#define WS_VISIBLE 0x10000000
#define WS_CAPTION 0x00C00000
#define WS_SYSMENU 0x00080000
#define WS_GROUP 0x00020000
#define WS_TABSTOP 0x00010000
#endif

#ifndef DS_MODALFRAME
#define DS_SETFONT 0x0040
#define DS_MODALFRAME 0x0080
#endif

#ifndef BS_PUSHBUTTON
#define BS_PUSHBUTTON 0x0000
#define BS_DEFPUSHBUTTON 0x0001
#define BS_AUTOCHECKBOX 0x0003
#endif

#ifndef SS_CENTER
#define SS_CENTER 0x0001
#endif

#endif
