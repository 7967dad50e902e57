#pragma once
// What a control of the program's own says to assistive technology (screen readers, test
// tools) when asked through WM_GETOBJECT: its role, name, value and default action, and
// for a list its rows. The rest (place, parent, focus, navigation) is the system's
// standard answer for the window.
#include <windows.h>
// After windows.h, which it needs: the roles.
#include <oleacc.h>

#include <string>

// A control's answers as a table of routines; a null routine leaves the question to the
// system's standard object. Texts are UTF-16, as the interface hands them out.
struct AccessibleAnswers {
  long role;
  std::wstring (*name)(HWND control);
  std::wstring (*value)(HWND control);
  const wchar_t* defaultAction;  // null for none
  void (*doDefaultAction)(HWND control);
  // Rows as simple children, numbered from 1: their count, name and selected state.
  long (*rowCount)(HWND control);
  std::wstring (*rowName)(HWND control, long row);
  bool (*rowSelected)(HWND control, long row);
  long rowRole;
};

// A window's text as WM_GETTEXT gives it: a control's own name or content.
std::wstring WindowTextOf(HWND window);

// The answer to WM_GETOBJECT for the client object; 0 (the system's answer) for any other
// object or when the system's accessibility library is missing.
LRESULT AnswerAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleAnswers& answers);
