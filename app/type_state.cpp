/*
 * Registers the window classes the types use: either a class of the program's own or a superclass
 * copied from a system class. Each routine first checks whether its name is already registered. In
 * that case it only reports whether that class can serve, so repeated calls are harmless.
 */
#include "app/type_state.h"

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, name, &existing)) return existing.lpfnWndProc == procedure;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

bool RegisterSuperclass(const wchar_t* name, const wchar_t* systemName, WNDPROC procedure, WNDPROC& systemProcedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  // This path does not fill systemProcedure, so an existing superclass serves only once an earlier
  // call has filled it.
  if (GetClassInfoExW(instance, name, &existing)) return existing.lpfnWndProc == procedure && systemProcedure != nullptr;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  // A null instance reads the class record of the system class itself.
  if (!GetClassInfoExW(nullptr, systemName, &windowClass)) return false;
  systemProcedure = windowClass.lpfnWndProc;
  // The system's extra window bytes stay: its procedure keeps its own state there.
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = name;
  // The copy is registered for this module only, not as a global class.
  windowClass.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  return RegisterClassExW(&windowClass) != 0;
}
