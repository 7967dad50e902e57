// The controls test program: the real frame, loader, window type and control types over
// the test description (controls.window, drag.window). Every event a handler sees is
// written to the log named by the first argument; the tests drive the windows with real
// input and ask for state through commands, one line each, appended to the file named by
// the second argument. Each command is answered in the log as "answer <number> ...".
#include <windows.h>


#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/display_scale.h"
#include "app/frame.h"
#include "app/program.h"
#include "app/sounds.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "commands/values.h"
#include "controls/component_libraries.h"
#include "controls/control_types.h"
#include "description/handler_table.h"
#include "tests/support/freed_memory_watch.h"
#include "tests/support/log_file.h"

namespace {

constexpr std::uint32_t kStartWindow = 0x52010001;
constexpr UINT kCommandPollMilliseconds = 50;

std::string logPath;
std::string commandPath;
long commandOffset = 0;
bool commandRunning = false;

template <typename... Values>
void Log(const char* format, Values... values) {
  AppendLogLine(logPath, format, values...);
}

// What a message sequence step raised: events and sounds, in order.
std::vector<std::string>* stepRecord = nullptr;

void LogEvent(int index) {
  std::uint32_t source[2] = {};
  FrameNotify(kRequestEventSource, reinterpret_cast<std::intptr_t>(source), 0);
  Log("event %d %08X", index, source[1]);
  if (stepRecord != nullptr) stepRecord->push_back("event" + std::to_string(index));
}

// The program's sounds reach this player, which logs them instead of playing them.
void LogSound(const std::string& what) {
  Log("sound %s", what.c_str());
  if (stepRecord != nullptr) stepRecord->push_back("sound:" + what);
}
bool LogSoundBytes(const std::vector<std::uint8_t>& wav, DWORD, const void*) {
  if (wav.empty()) return false;
  LogSound("bytes" + std::to_string(wav.size()));
  return true;
}
bool LogSoundResource(const char* name, DWORD) {
  LogSound(name);
  return true;
}
void IgnoreStop(const void*) {}
constexpr SoundPlayer kLoggingSoundPlayer = {LogSoundBytes, LogSoundResource, IgnoreStop};

std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], length, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length - 1));
  return utf8;
}

std::string Utf8FromGbk(const char* text) { return Utf8FromWide(WideFromGbk(text)); }

std::string GbkFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
  return GbkFromWide(wide.c_str());
}

std::uint32_t Number(const std::string& word) { return static_cast<std::uint32_t>(std::stoll(word, nullptr, 0)); }

std::string Rectangle(const RECT& rectangle) {
  char text[64];
  std::snprintf(text, sizeof text, "%ld %ld %ld %ld", rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                rectangle.bottom - rectangle.top);
  return text;
}

// The unit of a loaded window whose live window holds the focus.
std::string FocusedUnit(std::uint32_t windowId) {
  HWND focus = GetFocus();
  for (const LiveUnit& unit : LiveUnitsOf(windowId)) {
    if (unit.window == nullptr || focus == nullptr) continue;
    if (unit.window == focus || IsChild(unit.window, focus)) {
      char text[16];
      std::snprintf(text, sizeof text, "%08X", unit.record->unitId);
      // The window's own unit holds every control; a control is the better answer.
      if (unit.listIndex != 0) return text;
    }
  }
  return focus != nullptr && focus == LiveWindowOf(windowId, 0) ? "window" : "none";
}

std::string IconSize(HWND window, WPARAM which) {
  auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  ICONINFO info = {};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return "none";
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
}

std::string UnitOf(std::uint32_t windowId, HWND window) {
  if (window == nullptr) return "none";
  for (const LiveUnit& unit : LiveUnitsOf(windowId))
    if (unit.window == window && unit.listIndex != 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%08X", unit.record->unitId);
      return text;
    }
  return window == LiveWindowOf(windowId, 0) ? "window" : "other";
}

std::string PixelOf(HWND window, int x, int y) {
  HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return std::to_string(GetRValue(colour)) + "," + std::to_string(GetGValue(colour)) + "," +
         std::to_string(GetBValue(colour));
}

// A window of its own that takes the activation away from the window under test.
HWND ActivationThief() {
  static HWND thief = nullptr;
  if (thief == nullptr)
    thief = CreateWindowExW(0, L"STATIC", L"activation", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 60, 40, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  return thief;
}

// Mouse input as the system delivers it: to the capture, else to the window under the
// point, in that window's client coordinates, with the button state in the key flags.
struct SequencePointer {
  std::uint32_t windowId;
  HWND control;
  HWND focusElsewhere;
  POINT inside;   // screen points
  POINT outside;
  POINT at;
  bool held = false;
  bool wasInside = false;

  void Send(UINT message) {
    HWND target = GetCapture();
    if (target == nullptr) target = WindowFromPoint(at);
    if (target == nullptr) return;
    POINT client = at;
    ScreenToClient(target, &client);
    const WPARAM keys = held ? MK_LBUTTON : 0;
    SendMessageW(target, message, keys, MAKELPARAM(client.x, client.y));
  }

  void Step(const std::string& step) {
    if (step == "down") {
      held = true;
      Send(WM_LBUTTONDOWN);
    } else if (step == "up") {
      held = false;
      Send(WM_LBUTTONUP);
    } else if (step == "out" || step == "in") {
      // Never twice on the same point: a picture button ignores the report of the point
      // where its last click was released.
      static int nudge = 0;
      nudge = (nudge + 1) % 5;
      at = step == "in" ? POINT{inside.x + nudge - 2, inside.y} : outside;
      Send(WM_MOUSEMOVE);
      // The system's mouse-leave notice goes by the real cursor, which stays away: the
      // sequence gives it when its pointer leaves a control that does not hold the mouse.
      if (step == "out" && wasInside && GetCapture() != control) SendMessageW(control, WM_MOUSELEAVE, 0, 0);
      wasInside = step == "in";
    } else if (step == "focus-loss") {
      SetFocus(focusElsewhere);
    } else if (step == "deactivate") {
      SetActiveWindow(ActivationThief());
    } else if (step == "cancel-mode") {
      SendMessageW(control, WM_CANCELMODE, 0, 0);
    }
  }
};

// sequence WINDOW UNIT PROBE-X PROBE-Y STEP...: for each step, the unit holding the
// capture, the pixel at the probe and at the top-left corner, and what the step raised.
std::string RunSequence(std::uint32_t windowId, std::uint32_t unitId, int probeX, int probeY,
                        const std::vector<std::string>& steps, std::uint32_t elsewhereUnit) {
  HWND control = LiveWindowOf(windowId, unitId);
  HWND window = LiveWindowOf(windowId, 0);
  if (control == nullptr || window == nullptr) return "no such unit";
  SetForegroundWindow(window);
  SetActiveWindow(window);
  SetFocus(window);
  RECT client;
  GetClientRect(control, &client);
  SequencePointer pointer = {windowId, control, LiveWindowOf(windowId, elsewhereUnit), {}, {}, {}};
  pointer.inside = {client.right / 2, client.bottom / 2};
  ClientToScreen(control, &pointer.inside);
  // Just above the control: the window's background in the test windows.
  pointer.outside = {client.right / 2, -8};
  ClientToScreen(control, &pointer.outside);
  pointer.at = pointer.outside;
  std::string answer;
  for (const std::string& step : steps) {
    std::vector<std::string> raised;
    stepRecord = &raised;
    pointer.Step(step);
    stepRecord = nullptr;
    if (!IsWindow(control)) return answer + step + " gone;";
    UpdateWindow(control);
    answer += step + " " + UnitOf(windowId, GetCapture()) + " " + PixelOf(control, probeX, probeY) + " " +
              PixelOf(control, 0, 0) + " [";
    for (std::size_t i = 0; i < raised.size(); ++i) answer += (i != 0 ? " " : "") + raised[i];
    answer += "];";
  }
  // Leave nothing behind for the next sequence.
  if (GetCapture() != nullptr) ReleaseCapture();
  SetForegroundWindow(window);
  SetActiveWindow(window);
  return answer;
}

ArgumentTriple UnitReference(std::uint32_t windowId, std::uint32_t unitId) { return {windowId, unitId, 0x10001}; }

// One command line: a verb and its words; the rest of a set-text line is the text.
std::string Run(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  std::vector<std::string> arguments;
  for (std::string word; words >> word;) arguments.push_back(word);
  auto argument = [&arguments](std::size_t i) { return i < arguments.size() ? Number(arguments[i]) : 0u; };
  // Timer messages come after input and paint: answering proves both were handled.
  if (verb == "sync") return "done";
  if (verb == "get-number")
    return std::to_string(static_cast<std::int64_t>(
        static_cast<std::int32_t>(frame.GetUnitProperty(argument(0), argument(1), static_cast<int>(argument(2)), -1))));
  if (verb == "get-text") {
    auto* text = reinterpret_cast<char*>(
        static_cast<std::uintptr_t>(frame.GetUnitProperty(argument(0), argument(1), static_cast<int>(argument(2)), -1)));
    std::string answer = "[" + Utf8FromGbk(text) + "]";
    frame.FreeMemory(text);
    return answer;
  }
  if (verb == "set-number") {
    frame.SetUnitProperty(argument(0), argument(1), static_cast<int>(argument(2)), -1, argument(3),
                          static_cast<std::int32_t>(argument(3)) < 0 ? 0xFFFFFFFF : 0);
    return "done";
  }
  if (verb == "set-text") {
    // set-text WINDOW UNIT INDEX, then the text to the end of the line.
    std::size_t at = 0;
    for (int word = 0; word < 4 && at != std::string::npos; ++word) {
      at = line.find_first_not_of(' ', at);
      if (at != std::string::npos) at = line.find(' ', at);
    }
    const std::string text = GbkFromUtf8(at == std::string::npos ? std::string() : line.substr(at + 1));
    const auto pointer = reinterpret_cast<std::uintptr_t>(text.c_str());
    frame.SetUnitProperty(argument(0), argument(1), static_cast<int>(argument(2)), -1,
                          static_cast<std::uint32_t>(pointer),
                          static_cast<std::uint32_t>(static_cast<std::uint64_t>(pointer) >> 32));
    return "done";
  }
  if (verb == "selected") {
    // Rows -1 to count, in row order, as the program asks.
    HWND list = LiveWindowOf(argument(0), argument(1));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    std::string answer;
    for (int row = -1; row <= count; ++row) answer += ListBoxIsSelected(list, row) ? "1" : "0";
    return answer;
  }
  if (verb == "open") return CommonDlgOpen(LiveWindowOf(argument(0), argument(1))) ? "true" : "false";
  if (verb == "focus") return FocusedUnit(argument(0));
  if (verb == "window-rect") {
    RECT rectangle;
    GetWindowRect(LiveWindowOf(argument(0), argument(1)), &rectangle);
    return Rectangle(rectangle);
  }
  if (verb == "client-rect") {
    HWND window = LiveWindowOf(argument(0), argument(1));
    RECT rectangle;
    GetClientRect(window, &rectangle);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rectangle), 2);
    return Rectangle(rectangle);
  }
  if (verb == "row-rect") {
    HWND list = LiveWindowOf(argument(0), argument(1));
    RECT rectangle = {};
    SendMessageW(list, LB_GETITEMRECT, argument(2), reinterpret_cast<LPARAM>(&rectangle));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rectangle), 2);
    return Rectangle(rectangle);
  }
  if (verb == "font-height") {
    // The height of the font the control was given, or none.
    auto font = reinterpret_cast<HFONT>(SendMessageW(LiveWindowOf(argument(0), argument(1)), WM_GETFONT, 0, 0));
    LOGFONTW description = {};
    if (font == nullptr || GetObjectW(font, sizeof description, &description) == 0) return "none";
    return std::to_string(description.lfHeight);
  }
  if (verb == "text-selection") {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(LiveWindowOf(argument(0), argument(1)), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return std::to_string(start) + " " + std::to_string(end);
  }
  if (verb == "dpi-changed") {
    // dpi-changed WINDOW DPI: the system's message for a move to a monitor of that DPI,
    // with the rectangle it suggests: the same corner, the size scaled.
    HWND window = LiveWindowOf(argument(0), 0);
    const int from = ScaleOf(window).dpi;
    const int to = static_cast<int>(argument(1));
    RECT rectangle;
    GetWindowRect(window, &rectangle);
    RECT suggested = {rectangle.left, rectangle.top, rectangle.left + MulDiv(rectangle.right - rectangle.left, to, from),
                      rectangle.top + MulDiv(rectangle.bottom - rectangle.top, to, from)};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    return std::to_string(ScaleOf(window).dpi);
  }
  if (verb == "icons") {
    HWND window = LiveWindowOf(argument(0), 0);
    return IconSize(window, ICON_BIG) + " " + IconSize(window, ICON_SMALL);
  }
  if (verb == "window-class") {
    // The class's name, and whether the window runs its class's own procedure (not a subclass).
    HWND window = LiveWindowOf(argument(0), argument(1));
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    const bool own = GetWindowLongPtrW(window, GWLP_WNDPROC) == static_cast<LONG_PTR>(GetClassLongPtrW(window, GCLP_WNDPROC));
    return Utf8FromWide(name) + (own ? " own" : " subclassed");
  }
  if (verb == "system-colour") {
    const COLORREF colour = GetSysColor(static_cast<int>(argument(0)));
    return std::to_string(GetRValue(colour)) + " " + std::to_string(GetGValue(colour)) + " " +
           std::to_string(GetBValue(colour));
  }
  if (verb == "standard-sound") {
    HRSRC sound = FindResourceA(nullptr, "wgkit2_IDR_WAVE1", "WAVE");
    return sound != nullptr ? std::to_string(SizeofResource(nullptr, sound)) : "none";
  }
  if (verb == "sequence") {
    // sequence WINDOW UNIT ELSEWHERE PROBE-X PROBE-Y STEP...
    std::vector<std::string> steps(arguments.size() > 5 ? arguments.begin() + 5 : arguments.end(), arguments.end());
    return RunSequence(argument(0), argument(1), static_cast<int>(argument(3)), static_cast<int>(argument(4)), steps,
                       argument(2));
  }
  if (verb == "focus-unit") {
    SetFocus(LiveWindowOf(argument(0), argument(1)));
    return FocusedUnit(argument(0));
  }
  if (verb == "rows") {
    // Each row's text and integer, in row order.
    HWND list = LiveWindowOf(argument(0), argument(1));
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    std::string answer;
    for (int row = 0; row < count; ++row) {
      wchar_t text[256] = {};
      if (SendMessageW(list, LB_GETTEXTLEN, row, 0) < 255) SendMessageW(list, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text));
      answer += (row != 0 ? " " : "") + Utf8FromWide(text) + "=" +
                std::to_string(static_cast<std::int32_t>(SendMessageW(list, LB_GETITEMDATA, row, 0)));
    }
    return answer;
  }
  if (verb == "pixel") {
    // pixel WINDOW UNIT X Y: as the unit paints itself now.
    HWND window = LiveWindowOf(argument(0), argument(1));
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return PixelOf(window, static_cast<int>(argument(2)), static_cast<int>(argument(3)));
  }
  if (verb == "freed-memory") return FreedMemoryWasWritten() ? "written" : "untouched";
  if (verb == "live") return LiveWindowOf(argument(0), 0) != nullptr ? "true" : "false";
  if (verb == "load") {
    CommandResult result = {};
    const ArgumentTriple unit = UnitReference(argument(0), 0);
    frame.CallCommand(LoadCommand, 1, &unit, &result);
    return result.words[0] != 0 ? "true" : "false";
  }
  return "unknown";
}

// Polls the command file; a command that opens a modal dialog runs its own loop, so
// commands never nest.
void CALLBACK PollCommands(HWND, UINT, UINT_PTR, DWORD) {
  if (commandRunning) return;
  FILE* file = std::fopen(commandPath.c_str(), "rb");
  if (file == nullptr) return;
  std::fseek(file, commandOffset, SEEK_SET);
  std::vector<std::string> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    const std::size_t length = std::strlen(buffer);
    if (length == 0 || buffer[length - 1] != '\n') break;  // a line still being written
    commandOffset += static_cast<long>(length);
    lines.emplace_back(buffer, length - 1);
  }
  std::fclose(file);
  commandRunning = true;
  for (const std::string& line : lines) {
    const std::size_t space = line.find(' ');
    const std::string number = line.substr(0, space);
    const std::string answer = Run(space == std::string::npos ? std::string() : line.substr(space + 1));
    Log("answer %s %s", number.c_str(), answer.c_str());
  }
  commandRunning = false;
}

const char kConstantData[] = "\0";

}  // namespace

void OnEvent0() { LogEvent(0); }
void OnEvent1() { LogEvent(1); }
void OnEvent2() { LogEvent(2); }
void OnEvent3() { LogEvent(3); }
void OnEvent4() { LogEvent(4); }
void OnGotFocus() { LogEvent(-7); }
void OnLostFocus() { LogEvent(-8); }
// The lost-focus handler that closes its window at once.
void OnLostFocusCloses() {
  std::uint32_t source[2] = {};
  FrameNotify(kRequestEventSource, reinterpret_cast<std::intptr_t>(source), 0);
  LogEvent(-8);
  DestroyWindow(LiveWindowOf(source[0], 0));
}

const ProgramHeader kProgramHeader = {
    {3, 0, 0x16A07}, kHandlerTable, kHandlerCount, kConstantData, sizeof kConstantData, kWindowDescription,
    kWindowDescriptionLength, kComponentLibraryCount, kComponentLibraries, 0, nullptr, nullptr,
};

int StartProgram() {
  logPath = __argc > 1 ? __argv[1] : "controls.log";
  commandPath = __argc > 2 ? __argv[2] : "controls.commands";
  SetSoundPlayer(kLoggingSoundPlayer);
  frame.CallRuntimeService(kServiceInitialiseFrame, 0);
  SetTimer(nullptr, 0, kCommandPollMilliseconds, PollCommands);
  frame.LoadStartWindow(kStartWindow);
  Log("started");
  frame.RunMessageLoop();
  return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return RunApplicationFrame(instance, kProgramHeader, StartProgram);
}
