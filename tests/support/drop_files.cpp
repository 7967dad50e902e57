// Loaded into a program under test by the window probe: drops files on one of its windows
// as the shell does, with a WM_DROPFILES whose drop block is made inside the program's own
// process (a drop handle belongs to the process that frees it).
#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <cwchar>

// The request the probe writes into this process: the window, then the paths, each ended by
// a zero, with one more zero after the last.
struct DropRequest {
  HWND window;
  wchar_t paths[1];
};

extern "C" __declspec(dllexport) DWORD WINAPI DropFiles(void* parameter) {
  const auto* request = static_cast<const DropRequest*>(parameter);
  std::size_t length = 0;
  while (request->paths[length] != L'\0') length += std::wcslen(request->paths + length) + 1;
  const std::size_t bytes = sizeof(DROPFILES) + (length + 1) * sizeof(wchar_t);
  HGLOBAL drop = GlobalAlloc(GHND, bytes);
  if (drop == nullptr) return 1;
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  files->pFiles = sizeof(DROPFILES);
  files->pt = {40, 40};
  files->fNC = FALSE;
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), request->paths, (length + 1) * sizeof(wchar_t));
  GlobalUnlock(drop);
  if (!PostMessageW(request->window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
    GlobalFree(drop);
    return 2;
  }
  return 0;
}
