#pragma once
// The control types of the program's windows, and the methods the commands call on them.
#include <windows.h>

#include "app/type_interface.h"

extern const TypeDescriptor kPicBtnType;      // 0x0001002D, controls/picture_button.cpp
extern const TypeDescriptor kTransLabelType;  // 0x00020005, controls/transparent_label.cpp
extern const TypeDescriptor kSuperBtnType;    // 0x00030001, controls/super_button.cpp
extern const TypeDescriptor kEditBoxType;     // 0x00010005, controls/edit_box.cpp
extern const TypeDescriptor kListBoxType;     // 0x0001000F, controls/list_box.cpp
extern const TypeDescriptor kCommonDlgType;   // 0x0001001F, controls/common_dialog.cpp

// `IsSelected` of a list box: false for a row out of range or a window that is no list box.
bool ListBoxIsSelected(HWND list, int row);
// `SetSelected` (row, selected): false for a row out of range.
bool ListBoxSetSelected(HWND list, int row, bool selected);

// `Open` of a common dialog: runs the dialog its `DialogType` names; true when the user
// confirmed. On OK an open or save dialog stores the chosen path in `FileName`.
bool CommonDlgOpen(HWND dialog);
