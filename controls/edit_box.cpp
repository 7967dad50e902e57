// The edit box (EditBox): the system's edit control with its stored styles, colours and
// font, an input filter by mode, and a content-changed event raised once per write of
// `Content` and on every change the user makes. Positions and lengths of the program
// count GBK bytes; the system counts characters, so they are converted both ways.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <windows.h>

#include <climits>
#include <cwctype>
#include <memory>

#include "app/accessibility.h"
#include "app/borders.h"
#include "app/events.h"
#include "app/fonts_and_colours.h"
#include "app/gdi_handles.h"
#include "app/loader.h"
#include "app/private_messages.h"
#include "app/property_rows.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "commands/values.h"
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct EditBoxProperties {
  std::int32_t Border;
  std::uint32_t TextColor;
  std::uint32_t BackColor;
  std::int32_t HideSel;
  std::int32_t MaxLength;
  std::int32_t MultiLine;
  std::int32_t ScrollBars;
  std::int32_t Alignment;
  std::int32_t InputMode;
  std::uint16_t PasswordChar;
  std::int32_t CaseConversion;
  std::int32_t Adjuster;
  std::int32_t AdjustMin;
  std::int32_t AdjustMax;
  std::int32_t SelStart;
  std::int32_t SelLength;
  std::vector<std::uint8_t> Font;
  std::string Content;
  std::string DataSource;
  std::string DataColumn;
};
using P = EditBoxProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("Border", &P::Border, 1),
    Stored("TextColor", &P::TextColor, 0),
    Stored("BackColor", &P::BackColor, 0xFFFFFF),
    Stored("HideSel", &P::HideSel, 1),
    Stored("MaxLength", &P::MaxLength, 0),
    Stored("MultiLine", &P::MultiLine, 0),
    Stored("ScrollBars", &P::ScrollBars, 0),
    Stored("Alignment", &P::Alignment, 0),
    Stored("InputMode", &P::InputMode, 0),
    Stored("PasswordChar", &P::PasswordChar, 42),  // '*'
    Stored("CaseConversion", &P::CaseConversion, 0),
    Stored("Adjuster", &P::Adjuster, 0),
    Stored("AdjustMin", &P::AdjustMin, 0),
    Stored("AdjustMax", &P::AdjustMax, 100),
    Stored("SelStart", &P::SelStart, 0),
    Stored("SelLength", &P::SelLength, 0),
    Stored("Font", &P::Font),
    Stored("Content", &P::Content),
    Stored("DataSource", &P::DataSource, {}, 2),
    Stored("DataColumn", &P::DataColumn, {}, 2),
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(2, kStoredFields);

}  // namespace

extern const PropertyBlockType kEditBoxStoredBlock = BlockTypeOf<kStoredBlock>(kEditBoxTypeId, "EditBox");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

constexpr int kContentChangedEvent = 0;
constexpr wchar_t kClassName[] = L"EditBox";
WNDPROC systemProcedure = nullptr;

enum InputMode : int { kReadOnly = 1, kPassword = 2 };

struct EditBox : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.EditBox";
  OwnedFont font;
  ColourRequestAnswer colours;
  bool settingText = false;  // the box's own write of `Content` is under way
  bool creating = true;
};

// --- GBK byte positions and the system's character positions -------------------------

// The byte index is 64 bits wide: a start plus a length may pass what an int holds.
int CharacterIndexOfByte(const std::string& text, std::int64_t byteIndex) {
  int characters = 0;
  for (std::size_t at = 0; at < text.size() && static_cast<std::int64_t>(at) < byteIndex; ++characters)
    at += IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  return characters;
}

int ByteIndexOfCharacter(const std::string& text, int characterIndex) {
  std::size_t at = 0;
  for (int characters = 0; at < text.size() && characters < characterIndex; ++characters)
    at += IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  return static_cast<int>(at);
}

void SelectionRange(HWND window, DWORD& start, DWORD& end) { SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)); }

// Characters a mode lets through (codes 32 and above); every other mode takes all.
bool Accepts(int mode, wchar_t character) {
  const bool digit = character >= L'0' && character <= L'9';
  switch (mode) {
    case 3: case 6: case 7: case 8:
      return digit || character == L'-';
    case 4: case 9: case 10:
      return digit || character == L'-' || character == L'.';
    case 5:
      return digit;
    default:
      return true;
  }
}

// Written in full, then one change notification to the box itself: the event is raised
// exactly once per write, never for the change the system reports on the way.
void WriteContent(EditBox& box) {
  box.settingText = true;
  SetWindowTextW(box.window, WideFromGbk(box.properties.Content).c_str());
  box.settingText = false;
  if (box.creating) return;
  SendMessageW(box.window, kReflectedMessageBase + WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(box.window), EN_CHANGE), reinterpret_cast<LPARAM>(box.window));
}

void ApplyFont(EditBox& box, const PropertyValue&);

// A box is named by its label, as a dialog's box is by the text before it: here the label
// on its left that shares its row, nearest first, without its closing colon.
std::wstring LabelOf(HWND box) {
  HWND parent = GetParent(box);
  RECT boxPlace;
  GetWindowRect(box, &boxPlace);
  std::wstring name;
  LONG nearest = LONG_MAX;
  for (HWND other = GetWindow(parent, GW_CHILD); other != nullptr; other = GetWindow(other, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    GetClassNameW(other, className, 32);
    RECT place;
    GetWindowRect(other, &place);
    if (wcscmp(className, L"TransLabel") != 0 || !IsWindowVisible(other) || place.right > boxPlace.left + 4 ||
        place.bottom <= boxPlace.top || place.top >= boxPlace.bottom || boxPlace.left - place.right >= nearest)
      continue;
    nearest = boxPlace.left - place.right;
    name = WindowTextOf(other);
  }
  while (!name.empty() && (name.back() == L'\uFF1A' || name.back() == L':' || iswspace(name.back()))) name.pop_back();
  return name;
}

// Text to assistive tools: named by its label, its content the value.
const AccessibleAnswers kAccessible = {ROLE_SYSTEM_TEXT, LabelOf, WindowTextOf, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EditBox* box = AdoptState<EditBox>(window, message, lParam);
  if (box == nullptr)
    return message == WM_NCCREATE ? FALSE : CallWindowProcW(systemProcedure, window, message, wParam, lParam);
  switch (message) {
    case kReflectedMessageBase + WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE && !box->settingText)
        RaiseEvent(box->windowId, box->unitId, kContentChangedEvent);
      return 0;
    case kReflectedMessageBase + WM_CTLCOLOREDIT:
    // A disabled or read-only box asks with the static control's request.
    case kReflectedMessageBase + WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          box->colours.Answer(reinterpret_cast<HDC>(wParam), box->properties.TextColor, box->properties.BackColor));
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerAccessibleObject(window, wParam, lParam, kAccessible)) return object;
      break;
    case WM_KILLFOCUS:
      // A press that began in the box does not keep the mouse once the focus has gone.
      if (GetCapture() == window) ReleaseCapture();
      break;
    case kScaleChangedMessage:
      // A new font keeps the text, the selection and the focus.
      ApplyFont(*box, {});
      return 0;
    case WM_KEYDOWN:
      // Ctrl+A selects the whole text, as in the system's newer boxes.
      if (wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) != 0 && (GetKeyState(VK_MENU) & 0x8000) == 0) {
        SendMessageW(window, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == 1) return 0;  // the Ctrl+A that selected the text, typed as no character
      if (wParam >= 32 && !Accepts(box->properties.InputMode, static_cast<wchar_t>(wParam))) return 0;
      break;
    case WM_NCDESTROY: {
      std::unique_ptr<EditBox> owned = DetachState<EditBox>(window);
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(systemProcedure, window, message, wParam, lParam);
}

// --- properties --------------------------------------------------------------------

PropertyValue ReadContent(EditBox& box) {
  box.properties.Content = WindowTextGbk(box.window);
  return TextAnswer(box.properties.Content);
}

void ApplyContent(EditBox& box, const PropertyValue&) { WriteContent(box); }

void ApplyBorder(EditBox& box, const PropertyValue&) { ApplyBorderStyle(box.window, box.properties.Border); }

void ApplyColour(EditBox& box, const PropertyValue&) { InvalidateRect(box.window, nullptr, TRUE); }

void ApplyFont(EditBox& box, const PropertyValue&) {
  const DisplayScale scale = ScaleOf(box.window);
  box.font = FontFromDescription(box.properties.Font, scale);
  SendMessageW(box.window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOrDefault(box.font, scale)), TRUE);
}

void ApplyMaxLength(EditBox& box, const PropertyValue&) {
  SendMessageW(box.window, EM_LIMITTEXT, static_cast<WPARAM>(box.properties.MaxLength), 0);
}

void ApplyPasswordChar(EditBox& box, const PropertyValue&) {
  if (box.properties.InputMode != kPassword) return;
  const std::wstring character = WideFromGbk(TextOfCharacterCode(box.properties.PasswordChar));
  SendMessageW(box.window, EM_SETPASSWORDCHAR, character.empty() ? 0 : character[0], 0);
  InvalidateRect(box.window, nullptr, TRUE);
}

PropertyValue ReadSelStart(EditBox& box) {
  DWORD start = 0;
  DWORD end = 0;
  SelectionRange(box.window, start, end);
  return NumberAnswer(ByteIndexOfCharacter(WindowTextGbk(box.window), static_cast<int>(start)));
}

PropertyValue ReadSelLength(EditBox& box) {
  DWORD start = 0;
  DWORD end = 0;
  SelectionRange(box.window, start, end);
  const std::string text = WindowTextGbk(box.window);
  return NumberAnswer(ByteIndexOfCharacter(text, static_cast<int>(end)) -
                      ByteIndexOfCharacter(text, static_cast<int>(start)));
}

// -1 puts the caret after the last character; the stored length then selects from there.
void ApplySelStart(EditBox& box, const PropertyValue&) {
  const std::string text = WindowTextGbk(box.window);
  const int length = CharacterIndexOfByte(text, static_cast<int>(text.size()));
  const int startByte = box.properties.SelStart;
  const int start = startByte == -1 ? length : CharacterIndexOfByte(text, std::max(startByte, 0));
  int end = start;
  if (box.properties.SelLength == -1)
    end = length;
  else if (box.properties.SelLength > 0)
    end = CharacterIndexOfByte(text, std::int64_t{ByteIndexOfCharacter(text, start)} + box.properties.SelLength);
  SendMessageW(box.window, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  SendMessageW(box.window, EM_SCROLLCARET, 0, 0);
}

// -1 selects the whole text; otherwise the length counts from the current start.
void ApplySelLength(EditBox& box, const PropertyValue&) {
  if (box.properties.SelLength == -1) {
    SendMessageW(box.window, EM_SETSEL, 0, -1);
  } else {
    DWORD start = 0;
    DWORD end = 0;
    SelectionRange(box.window, start, end);
    const std::string text = WindowTextGbk(box.window);
    const int startByte = ByteIndexOfCharacter(text, static_cast<int>(start));
    const int last = CharacterIndexOfByte(text, std::int64_t{startByte} + std::max(box.properties.SelLength, 0));
    SendMessageW(box.window, EM_SETSEL, start, static_cast<LPARAM>(last));
  }
  SendMessageW(box.window, EM_SCROLLCARET, 0, 0);
}

PropertyValue ReadSelText(EditBox& box) {
  DWORD start = 0;
  DWORD end = 0;
  SelectionRange(box.window, start, end);
  const std::wstring text = WideFromGbk(WindowTextGbk(box.window));
  if (start >= end || start >= text.size()) return TextAnswer({});
  return TextAnswer(GbkFromWideMarkingLosses(text.substr(start, end - start).c_str()));
}

void ApplySelText(EditBox& box, const PropertyValue& value) {
  SendMessageW(box.window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(WideFromGbk(value.text).c_str()));
}

constexpr PropertyRow<EditBox> kRows[] = {
    // 8 Content: reads what the box shows now
    {Describe("Content", kKindText), kNoClamp, Field(&P::Content), ReadContent, ApplyContent, false},
    // 9 Border: 0 none, 1 sunken, 2 raised, 3 shallow, 4 frame, 5 single line
    {Describe("Border", kKindChoice), Range(0, 5), Field(&P::Border), nullptr, ApplyBorder, false},
    // 10 TextColor
    {Describe("TextColor", kKindColour), kNoClamp, Field(&P::TextColor), nullptr, ApplyColour, false},
    // 11 BackColor: 0xFF000000 is the button face
    {Describe("BackColor", kKindColourOrDefault), kNoClamp, Field(&P::BackColor), nullptr, ApplyColour, false},
    // 12 Font
    {Describe("Font", kKindFont), kNoClamp, Field(&P::Font), nullptr, ApplyFont, false},
    // 13 HideSel: a style, so the box is made anew
    {Describe("HideSel", kKindBoolean), kNoClamp, Field(&P::HideSel), nullptr, nullptr, true},
    // 14 MaxLength: 0 no limit
    {Describe("MaxLength", kKindInteger), AtLeast(0), Field(&P::MaxLength), nullptr, ApplyMaxLength, false},
    // 15 MultiLine: a style
    {Describe("MultiLine", kKindBoolean), kNoClamp, Field(&P::MultiLine), nullptr, nullptr, true},
    // 16 ScrollBars: multi-line only, 1 horizontal, 2 vertical, 3 both; a style
    {Describe("ScrollBars", kKindChoice), Range(0, 3), Field(&P::ScrollBars), nullptr, nullptr, true},
    // 17 Alignment: 0 left, 1 centred, 2 right; a style
    {Describe("Alignment", kKindChoice), Range(0, 2), Field(&P::Alignment), nullptr, nullptr, true},
    // 18 InputMode: 1 read-only, 2 password (styles), 3-10 filters
    {Describe("InputMode", kKindChoice), Range(0, 11), Field(&P::InputMode), nullptr, nullptr, true},
    // 19 PasswordChar: its first character
    {Describe("PasswordChar", kKindText), kNoClamp, Field(&P::PasswordChar), nullptr, ApplyPasswordChar, false},
    // 20 CaseConversion: 1 lower, 2 upper; a style
    {Describe("CaseConversion", kKindChoice), Range(0, 2), Field(&P::CaseConversion), nullptr, nullptr, true},
    // 21 Adjuster: spin buddy, stored only
    {Describe("Adjuster", kKindChoice), Range(0, 2), Field(&P::Adjuster), nullptr, nullptr, false},
    // 22 AdjustMin: stored only
    {Describe("AdjustMin", kKindInteger), kNoClamp, Field(&P::AdjustMin), nullptr, nullptr, false},
    // 23 AdjustMax: stored only
    {Describe("AdjustMax", kKindInteger), kNoClamp, Field(&P::AdjustMax), nullptr, nullptr, false},
    // 24 SelStart: in bytes, read live; -1 after the last character
    {Describe("SelStart", kKindInteger), kNoClamp, Field(&P::SelStart), ReadSelStart, ApplySelStart, false},
    // 25 SelLength: in bytes, read live; -1 the whole text
    {Describe("SelLength", kKindInteger), kNoClamp, Field(&P::SelLength), ReadSelLength, ApplySelLength, false},
    // 26 SelText: run time only; replaces the selection
    {Describe("SelText", kKindText), kNoClamp, RunTimeOnly<P>(), ReadSelText, ApplySelText, false},
    // 27 DataSource: stored only
    {Describe("DataSource", kKindText), kNoClamp, Field(&P::DataSource), nullptr, nullptr, false},
    // 28 DataColumn: stored only
    {Describe("DataColumn", kKindText), kNoClamp, Field(&P::DataColumn), nullptr, nullptr, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

DWORD StyleOf(const EditBoxProperties& properties) {
  static const DWORD kAlignments[] = {ES_LEFT, ES_CENTER, ES_RIGHT};
  DWORD style = kAlignments[properties.Alignment];
  if (properties.HideSel == 0) style |= ES_NOHIDESEL;
  if (properties.MultiLine == 0) {
    style |= ES_AUTOHSCROLL;
  } else {
    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    if (properties.ScrollBars == 1 || properties.ScrollBars == 3) style |= ES_AUTOHSCROLL | WS_HSCROLL;
    if (properties.ScrollBars == 2 || properties.ScrollBars == 3) style |= WS_VSCROLL;
  }
  if (properties.InputMode == kReadOnly) style |= ES_READONLY;
  if (properties.InputMode == kPassword) style |= ES_PASSWORD;
  if (properties.CaseConversion == 1) style |= ES_LOWERCASE;
  if (properties.CaseConversion == 2) style |= ES_UPPERCASE;
  return style;
}

// A single-line box is at least as high as the text "吴" plus the edges.
void EnsureLineHeight(EditBox& box) {
  if (box.properties.MultiLine != 0) return;
  HDC dc = GetDC(box.window);
  SIZE text = {};
  {
    Selection selected(dc, FontOrDefault(box.font, ScaleOf(box.window)));
    GetTextExtentPoint32W(dc, L"\x5434", 1, &text);
  }
  ReleaseDC(box.window, dc);
  RECT rectangle;
  GetWindowRect(box.window, &rectangle);
  const int needed = text.cy + 2 * GetSystemMetrics(SM_CYEDGE);
  if (rectangle.bottom - rectangle.top < needed)
    SetWindowPos(box.window, nullptr, 0, 0, rectangle.right - rectangle.left, needed,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Create(const CreateRequest& request) {
  std::unique_ptr<EditBox> box = NewState<EditBox>(request);
  if (box == nullptr) return nullptr;
  ClampStoredNumbers(kRows, box->properties);
  if (!RegisterSuperclass(kClassName, L"EDIT", Procedure, systemProcedure)) return nullptr;
  const std::wstring content = WideFromGbk(box->properties.Content);
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | request.style | StyleOf(box->properties);
  HWND window = CreateChildWithState(std::move(box), kClassName, content.c_str(), request, 0, style);
  EditBox* state = StateOf<EditBox>(window);
  if (state == nullptr) return nullptr;
  ApplyStoredProperties(kRows, *state);
  EnsureLineHeight(*state);
  state->creating = false;
  return window;
}

// Only a multi-line box that can be typed in keeps Enter; Tab and Esc stay the window's.
bool WantsKey(HWND live, WPARAM key) {
  EditBox* box = StateOf<EditBox>(live);
  if (box == nullptr || key != VK_RETURN) return false;
  return box->properties.MultiLine != 0 && (GetWindowLongPtrW(live, GWL_STYLE) & ES_READONLY) == 0;
}

TypeRoutine Interface(int operation) {
  if (operation == kOperationWantsKey) return reinterpret_cast<TypeRoutine>(&WantsKey);
  return StandardInterface<kRows, Create>(operation);
}

}  // namespace

const TypeDescriptor kEditBoxType = {
    "\xB1\xE0\xBC\xAD\xBF\xF2",  // 编辑框
    "EditBox", 0x80000040, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(), Interface};

#endif  // JICHUAN_STORED_BLOCK_ONLY
