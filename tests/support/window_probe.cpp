// Reads the windows on the Wine desktop through the system, for the end-to-end tests:
// every visible top-level window with its title, class, rectangle, client rectangle on the
// screen and the texts of its child windows, as one JSON object per line in UTF-8. With the arguments
// "end-session-cancelled HANDLE" it instead asks that window whether the session may
// end for a log-off, tells it that the log-off did not happen, and prints the answer.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  return json;
}

BOOL CALLBACK AddChild(HWND child, LPARAM list) {
  auto* json = reinterpret_cast<std::string*>(list);
  if (json->back() != '[') *json += ",";
  *json += WindowJson(child) + "}";
  return TRUE;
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
                     ",\"focus\":" + (GetForegroundWindow() == window ? "true" : "false") + ",\"children\":[";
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "end-session-cancelled") == 0)
    return EndSessionCancelled(reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 10))));
  EnumWindows(PrintTopLevel, 0);
  return 0;
}
