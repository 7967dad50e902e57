// Reads the windows on the Wine desktop through the system, for the end-to-end tests:
// every visible top-level window with its title, class, rectangle, client rectangle on the
// screen and the texts of its child windows, as one JSON object per line in UTF-8. With the arguments
// "end-session-cancelled HANDLE" it instead asks that window whether the session may
// end for a log-off, tells it that the log-off did not happen, and prints the answer.
// With "drop-files HANDLE LIBRARY PATH..." it drops the paths on that window: the library
// (drop_files.dll) is loaded into the window's process and posts the drop from there.
// With "accessible HANDLE" it prints what assistive tools are told of that control: the
// client object's role, name, value, default action and state, and its simple children;
// with "accessible-press HANDLE" it does the control's default action.
#include <windows.h>
// After windows.h, which they need.
#include <oleacc.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &bytes[0], length, nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(length - 1));
  return bytes;
}

std::string JsonString(const std::wstring& wide) {
  std::string out = "\"";
  for (char c : Utf8FromWide(wide)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring WindowText(HWND window) {
  wchar_t text[4096] = {};
  // WM_GETTEXT reaches edit boxes of other processes too.
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::string RectJson(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "[%ld,%ld,%ld,%ld]", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
  return buffer;
}

// A list box's rows, its row height and which rows are selected.
std::string ListJson(HWND list) {
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  std::string json = ",\"itemHeight\":" + std::to_string(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)) + ",\"rows\":[";
  std::string selected = ",\"selected\":[";
  for (LRESULT row = 0; row < count; ++row) {
    wchar_t text[1024] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, row, 0) < 1024) SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
    json += (row > 0 ? "," : "") + JsonString(text);
    if (SendMessageW(list, LB_GETSEL, row, 0) > 0) selected += (selected.back() == '[' ? "" : ",") + std::to_string(row);
  }
  return json + "]" + selected + "]";
}

std::string WindowJson(HWND window) {
  char handle[32];
  std::snprintf(handle, sizeof handle, "%llu", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  std::string json = "{\"handle\":" + std::string(handle) + ",\"class\":" + JsonString(ClassName(window)) +
                     ",\"text\":" + JsonString(WindowText(window)) + ",\"rect\":" + RectJson(window) +
                     ",\"id\":" + std::to_string(GetDlgCtrlID(window)) +
                     ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
                     ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false");
  // The system's list box and the program's superclass of it answer the same messages.
  const std::wstring className = ClassName(window);
  if (_wcsicmp(className.c_str(), L"ListBox") == 0 || _wcsicmp(className.c_str(), L"Jichuan.ListBox") == 0)
    json += ListJson(window);
  if (_wcsicmp(className.c_str(), L"Edit") == 0 || _wcsicmp(className.c_str(), L"EditBox") == 0)
    json += std::string(",\"readOnly\":") + ((GetWindowLongW(window, GWL_STYLE) & ES_READONLY) != 0 ? "true" : "false");
  return json;
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  auto* json = reinterpret_cast<std::string*>(list);
  if (json->back() != '[') *json += ",";
  *json += WindowJson(child) + "}";
  return TRUE;
}

// The child id of the control that has the keyboard focus in the window's thread, when it
// lies inside the window; 0 otherwise.
int FocusedChildId(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || info.hwndFocus == nullptr) return 0;
  for (HWND at = info.hwndFocus; at != nullptr && at != window; at = GetParent(at))
    if (GetParent(at) == window) return GetDlgCtrlID(at);
  return 0;
}

BOOL CALLBACK PrintTopLevel(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  RECT client;
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  char clientJson[96];
  std::snprintf(clientJson, sizeof clientJson, ",\"client\":[%ld,%ld,%ld,%ld]", client.left, client.top,
                client.right - client.left, client.bottom - client.top);
  std::string json = WindowJson(window) + clientJson + ",\"process\":" + std::to_string(process) +
                     ",\"focus\":" + (GetForegroundWindow() == window ? "true" : "false") +
                     ",\"focusId\":" + std::to_string(FocusedChildId(window)) + ",\"children\":[";
  EnumChildWindows(window, AddChild, reinterpret_cast<LPARAM>(&json));
  json += "]}\n";
  std::fputs(json.c_str(), stdout);
  return TRUE;
}

// What a window sees when the user logs off and another program cancels the log-off.
int EndSessionCancelled(HWND window) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer))
    return 1;
  SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, nullptr);
  std::printf("{\"answer\":%llu}\n", static_cast<unsigned long long>(answer));
  return 0;
}

// Runs `routine` at the address it has in `process` on a thread there, with `parameter`
// (copied into the process first when given); its exit code, or -1.
long RunInProcess(HANDLE process, LPTHREAD_START_ROUTINE routine, const void* parameter, std::size_t size) {
  void* remote = nullptr;
  if (parameter != nullptr) {
    remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr || !WriteProcessMemory(process, remote, parameter, size, nullptr)) return -1;
  }
  HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, remote, 0, nullptr);
  if (thread == nullptr) return -1;
  WaitForSingleObject(thread, 30000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return static_cast<long>(code);
}

// Where a library the process has loaded starts there, or null.
BYTE* RemoteBase(DWORD processId, const wchar_t* library) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W module = {};
  module.dwSize = sizeof module;
  BYTE* base = nullptr;
  const wchar_t* name = std::wcsrchr(library, L'\\') != nullptr ? std::wcsrchr(library, L'\\') + 1 : library;
  for (BOOL more = Module32FirstW(snapshot, &module); more && base == nullptr; more = Module32NextW(snapshot, &module))
    if (_wcsicmp(module.szModule, name) == 0) base = module.modBaseAddr;
  CloseHandle(snapshot);
  return base;
}

int DropFilesOn(HWND window, const wchar_t* library, int count, wchar_t** paths) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
  if (process == nullptr) return 1;
  auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  RunInProcess(process, loadLibrary, library, (std::wcslen(library) + 1) * sizeof(wchar_t));
  // The routine lies as far into the library there as here.
  HMODULE local = LoadLibraryW(library);
  BYTE* remoteBase = RemoteBase(processId, library);
  FARPROC routine = local != nullptr ? GetProcAddress(local, "DropFiles") : nullptr;
  if (remoteBase == nullptr || routine == nullptr) return 1;
  std::wstring request(sizeof(HWND) / sizeof(wchar_t), L'\0');
  std::memcpy(&request[0], &window, sizeof(HWND));
  for (int i = 0; i < count; ++i) request += std::wstring(paths[i]) + L'\0';
  request += L'\0';
  auto remoteRoutine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      remoteBase + (reinterpret_cast<BYTE*>(reinterpret_cast<void*>(routine)) - reinterpret_cast<BYTE*>(local)));
  long answer = RunInProcess(process, remoteRoutine, request.data(), request.size() * sizeof(wchar_t));
  CloseHandle(process);
  std::printf("{\"answer\":%ld}\n", answer);
  return 0;
}

// Mingw's import of the interface id does not link as data.
constexpr IID kAccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::string TextJson(HRESULT result, BSTR text) {
  std::string json = SUCCEEDED(result) && text != nullptr ? JsonString(text) : "null";
  if (text != nullptr) SysFreeString(text);
  return json;
}

// One element (the object itself or a simple child) as JSON fields.
std::string ElementJson(IAccessible* object, long child) {
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  // Each text is read before it is printed: the call must not share an expression with its use.
  BSTR name = nullptr, value = nullptr, action = nullptr;
  const HRESULT named = object->get_accName(id, &name);
  const HRESULT valued = object->get_accValue(id, &value);
  const HRESULT acted = object->get_accDefaultAction(id, &action);
  const std::string nameJson = TextJson(named, name);
  const std::string valueJson = TextJson(valued, value);
  const std::string actionJson = TextJson(acted, action);
  VARIANT role, state;
  VariantInit(&role);
  VariantInit(&state);
  object->get_accRole(id, &role);
  object->get_accState(id, &state);
  return "\"role\":" + std::to_string(role.vt == VT_I4 ? role.lVal : -1) + ",\"name\":" + nameJson +
         ",\"value\":" + valueJson + ",\"defaultAction\":" + actionJson +
         ",\"state\":" + std::to_string(state.vt == VT_I4 ? state.lVal : -1);
}

int PrintAccessible(HWND window) {
  CoInitialize(nullptr);
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kAccessibleInterface,
                                        reinterpret_cast<void**>(&object))) || object == nullptr) {
    std::printf("{\"error\":\"no object\"}\n");
    return 1;
  }
  long count = 0;
  object->get_accChildCount(&count);
  std::string json = "{" + ElementJson(object, CHILDID_SELF) + ",\"childCount\":" + std::to_string(count) + ",\"rows\":[";
  // Simple children only: a child that is an object of its own (a scroll bar) is left out.
  for (long child = 1; child <= count; ++child) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    IDispatch* own = nullptr;
    if (object->get_accChild(id, &own) == S_OK && own != nullptr) {
      own->Release();
      continue;
    }
    json += (json.back() == '[' ? "{" : ",{") + ElementJson(object, child) + "}";
  }
  std::printf("%s]}\n", json.c_str());
  object->Release();
  CoUninitialize();
  return 0;
}

// Does the control's default action, as a tool would for a user: prints the result.
int PressAccessible(HWND window) {
  CoInitialize(nullptr);
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kAccessibleInterface,
                                        reinterpret_cast<void**>(&object))) || object == nullptr)
    return 1;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  std::printf("{\"pressed\":%ld}\n", static_cast<long>(object->accDoDefaultAction(self)));
  object->Release();
  CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "accessible-press") == 0)
    return PressAccessible(reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10))));
  if (argc == 3 && std::strcmp(argv[1], "accessible") == 0)
    return PrintAccessible(reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10))));
  if (argc >= 5 && std::strcmp(argv[1], "drop-files") == 0) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    return DropFilesOn(reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(wide[2], nullptr, 10))), wide[3],
                       count - 4, wide + 4);
  }
  if (argc == 3 && std::strcmp(argv[1], "end-session-cancelled") == 0)
    return EndSessionCancelled(reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10))));
  EnumWindows(PrintTopLevel, 0);
  return 0;
}
