// The list box (ListBox): the system's list box with its stored rows, row spacing,
// colours and font, optional extended selection, and `IsSelected` for the program.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <windows.h>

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
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct ListBoxProperties {
  std::int32_t Border;
  std::int32_t Sorted;
  std::int32_t MultiColumn;
  std::int32_t RowSpacing;
  std::uint32_t TextColor;
  std::uint32_t BackColor;
  std::int32_t ExtendedSelect;
  std::int32_t CurrentIndex;
  std::vector<std::uint8_t> Font;
  std::vector<std::uint8_t> ItemData;
  std::vector<std::string> Items;
  std::string DataSource;
  std::string DataColumn;
  std::int32_t Property21;
};
using P = ListBoxProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("Border", &P::Border, 1),
    Stored("Sorted", &P::Sorted, 0),
    Stored("MultiColumn", &P::MultiColumn, 0),
    Stored("RowSpacing", &P::RowSpacing, 1),
    Stored("TextColor", &P::TextColor, 0),
    Stored("BackColor", &P::BackColor, 0xFFFFFF),
    Stored("ExtendedSelect", &P::ExtendedSelect, 0),
    Stored("CurrentIndex", &P::CurrentIndex, -1),
    Stored("Font", &P::Font),
    Stored("ItemData", &P::ItemData),  // one dword per row from the first row on
    Stored("Items", &P::Items),
    Stored("DataSource", &P::DataSource, {}, 2),
    Stored("DataColumn", &P::DataColumn, {}, 2),
    Stored("Property21", &P::Property21, 0, 3),  // a boolean without a name
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(3, kStoredFields);

}  // namespace

extern const PropertyBlockType kListBoxStoredBlock = BlockTypeOf<kStoredBlock>(kListBoxTypeId, "ListBox");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

// The type's own name is the system's class name, which the superclass cannot take.
constexpr wchar_t kClassName[] = L"Jichuan.ListBox";
WNDPROC systemProcedure = nullptr;

enum ListEvent : int { kSelectionChanged = 0, kDoubleClicked = 1, kGotFocus = -7, kLostFocus = -8 };

struct ListBox : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.ListBox";
  OwnedFont font;
  int systemRowHeight = 0;  // with the current font, before the spacing
  ColourRequestAnswer colours;
  std::vector<int> liveRowOfStored;  // where each stored row is in the live list
};

void ApplyFont(ListBox& list, const PropertyValue& value);

// A list to assistive tools, named by its window, with its rows as children (numbered from 1).
const AccessibleAnswers kAccessible = {
    ROLE_SYSTEM_LIST,
    [](HWND control) { return WindowTextOf(GetAncestor(control, GA_ROOT)); },
    nullptr,
    nullptr,
    nullptr,
    [](HWND control) { return static_cast<long>(SendMessageW(control, LB_GETCOUNT, 0, 0)); },
    [](HWND control, long row) {
      const LRESULT length = SendMessageW(control, LB_GETTEXTLEN, static_cast<WPARAM>(row - 1), 0);
      if (length <= 0) return std::wstring();
      std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
      text.resize(static_cast<std::size_t>(SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(row - 1),
                                                         reinterpret_cast<LPARAM>(&text[0]))));
      return text;
    },
    [](HWND control, long row) { return SendMessageW(control, LB_GETSEL, static_cast<WPARAM>(row - 1), 0) > 0; },
    ROLE_SYSTEM_LISTITEM,
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ListBox* list = AdoptState<ListBox>(window, message, lParam);
  if (list == nullptr)
    return message == WM_NCCREATE ? FALSE : CallWindowProcW(systemProcedure, window, message, wParam, lParam);
  switch (message) {
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerAccessibleObject(window, wParam, lParam, kAccessible)) return object;
      break;
    case kReflectedMessageBase + WM_COMMAND:
      switch (HIWORD(wParam)) {
        case LBN_SELCHANGE:
          RaiseEvent(list->windowId, list->unitId, kSelectionChanged);
          break;
        case LBN_DBLCLK:
          RaiseEvent(list->windowId, list->unitId, kDoubleClicked);
          break;
        case LBN_SETFOCUS:
          RaiseEvent(list->windowId, list->unitId, kGotFocus);
          break;
        case LBN_KILLFOCUS:
          RaiseEvent(list->windowId, list->unitId, kLostFocus);
          break;
        default:
          break;
      }
      return 0;
    case kScaleChangedMessage:
      // The font and the spacing at the new scale; rows and selection stay.
      ApplyFont(*list, {});
      return 0;
    case kReflectedMessageBase + WM_CTLCOLORLISTBOX:
      return reinterpret_cast<LRESULT>(
          list->colours.Answer(reinterpret_cast<HDC>(wParam), list->properties.TextColor, list->properties.BackColor));
    case WM_NCDESTROY: {
      std::unique_ptr<ListBox> owned = DetachState<ListBox>(window);
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(systemProcedure, window, message, wParam, lParam);
}

// --- properties --------------------------------------------------------------------

void ApplyBorder(ListBox& list, const PropertyValue&) { ApplyBorderStyle(list.window, list.properties.Border); }

void ApplyRowSpacing(ListBox& list, const PropertyValue&) {
  const int spacing = ScaleOf(list.window).ToPixels(list.properties.RowSpacing);
  SendMessageW(list.window, LB_SETITEMHEIGHT, 0, MAKELPARAM(list.systemRowHeight + spacing, 0));
  InvalidateRect(list.window, nullptr, TRUE);
}

void ApplyColour(ListBox& list, const PropertyValue&) { InvalidateRect(list.window, nullptr, TRUE); }

// A new font sets the system's row height anew; the spacing goes on top again.
void ApplyFont(ListBox& list, const PropertyValue& value) {
  const DisplayScale scale = ScaleOf(list.window);
  list.font = FontFromDescription(list.properties.Font, scale);
  SendMessageW(list.window, WM_SETFONT, reinterpret_cast<WPARAM>(FontOrDefault(list.font, scale)), FALSE);
  list.systemRowHeight = static_cast<int>(SendMessageW(list.window, LB_GETITEMHEIGHT, 0, 0));
  ApplyRowSpacing(list, value);
}

// Clamped to the last row; a list with extended selection has no current row to set.
void ApplyCurrentIndex(ListBox& list, const PropertyValue&) {
  if (list.properties.ExtendedSelect != 0) return;
  const int count = static_cast<int>(SendMessageW(list.window, LB_GETCOUNT, 0, 0));
  const int row = std::max(-1, std::min(list.properties.CurrentIndex, count - 1));
  SendMessageW(list.window, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

PropertyValue ReadCurrentIndex(ListBox& list) {
  if (list.properties.ExtendedSelect != 0) return NumberAnswer(list.properties.CurrentIndex);
  return NumberAnswer(static_cast<int>(SendMessageW(list.window, LB_GETCURSEL, 0, 0)));
}

// A sorted list places each row itself: each stored row's integer goes to the row where
// that stored row landed, not to the row at its stored position.
void ApplyItemData(ListBox& list, const PropertyValue&) {
  const std::vector<std::uint8_t>& data = list.properties.ItemData;
  ByteReader reader(data.data(), data.size());
  for (std::size_t stored = 0; stored < list.liveRowOfStored.size() && reader.Remaining() >= 4; ++stored) {
    const std::int32_t number = reader.ReadInt32();
    if (list.liveRowOfStored[stored] >= 0)
      SendMessageW(list.window, LB_SETITEMDATA, static_cast<WPARAM>(list.liveRowOfStored[stored]),
                   static_cast<LPARAM>(number));
  }
}

// The rows in stored order (a sorted list places each itself), then their integers and
// the current row.
void ApplyItems(ListBox& list, const PropertyValue& value) {
  SendMessageW(list.window, LB_RESETCONTENT, 0, 0);
  list.liveRowOfStored.clear();
  for (const std::string& row : list.properties.Items) {
    const LRESULT at = SendMessageW(list.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromGbk(row).c_str()));
    for (int& earlier : list.liveRowOfStored)
      if (at >= 0 && earlier >= at) ++earlier;
    list.liveRowOfStored.push_back(static_cast<int>(at));  // -1: the list refused the row
  }
  ApplyItemData(list, value);
  ApplyCurrentIndex(list, value);
}

constexpr PropertyRow<ListBox> kRows[] = {
    // 8 Border: as the edit box's
    {Describe("Border", kKindChoice), Range(0, 5), Field(&P::Border), nullptr, ApplyBorder, false},
    // 9 Sorted: takes effect when the list is made
    {Describe("Sorted", kKindBoolean), kNoClamp, Field(&P::Sorted), nullptr, nullptr, false},
    // 10 MultiColumn: a style, so the list is made anew
    {Describe("MultiColumn", kKindBoolean), kNoClamp, Field(&P::MultiColumn), nullptr, nullptr, true},
    // 11 RowSpacing: pixels on top of the system's row height
    {Describe("RowSpacing", kKindInteger), Range(0, 32767), Field(&P::RowSpacing), nullptr, ApplyRowSpacing, false},
    // 12 TextColor
    {Describe("TextColor", kKindColour), kNoClamp, Field(&P::TextColor), nullptr, ApplyColour, false},
    // 13 BackColor: 0xFF000000 is the button face
    {Describe("BackColor", kKindColourOrDefault), kNoClamp, Field(&P::BackColor), nullptr, ApplyColour, false},
    // 14 Font
    {Describe("Font", kKindFont), kNoClamp, Field(&P::Font), nullptr, ApplyFont, false},
    // 15 ExtendedSelect: a style
    {Describe("ExtendedSelect", kKindBoolean), kNoClamp, Field(&P::ExtendedSelect), nullptr, nullptr, true},
    // 16 CurrentIndex: clamped to the last row when applied
    {Describe("CurrentIndex", kKindInteger), kNoClamp, Field(&P::CurrentIndex), ReadCurrentIndex,
     ApplyCurrentIndex, false},
    // 17 Items: the rows, as a list of texts
    {Describe("Items", kKindList), kNoClamp, Field(&P::Items), nullptr, ApplyItems, false},
    // 18 ItemData: one integer per row from the first
    {Describe("ItemData", kKindList), kNoClamp, Field(&P::ItemData), nullptr, ApplyItemData, false},
    // 19 DataSource: stored only
    {Describe("DataSource", kKindText), kNoClamp, Field(&P::DataSource), nullptr, nullptr, false},
    // 20 DataColumn: stored only
    {Describe("DataColumn", kKindText), kNoClamp, Field(&P::DataColumn), nullptr, nullptr, false},
    // 21 a boolean of the data binding, stored only
    {Describe("Property21", kKindBoolean), kNoClamp, Field(&P::Property21), nullptr, nullptr, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

DWORD StyleOf(const ListBoxProperties& properties) {
  DWORD style = LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT;
  style |= properties.MultiColumn != 0 ? WS_HSCROLL | LBS_MULTICOLUMN : WS_VSCROLL;
  if (properties.Sorted != 0 && properties.DataSource.empty()) style |= LBS_SORT;
  if (properties.ExtendedSelect != 0) style |= LBS_EXTENDEDSEL;
  return style;
}

HWND Create(const CreateRequest& request) {
  std::unique_ptr<ListBox> list = NewState<ListBox>(request);
  if (list == nullptr) return nullptr;
  ClampStoredNumbers(kRows, list->properties);
  if (!RegisterSuperclass(kClassName, L"LISTBOX", Procedure, systemProcedure)) return nullptr;
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | request.style | StyleOf(list->properties);
  HWND window = CreateChildWithState(std::move(list), kClassName, L"", request, 0, style);
  ListBox* state = StateOf<ListBox>(window);
  if (state == nullptr) return nullptr;
  state->systemRowHeight = static_cast<int>(SendMessageW(window, LB_GETITEMHEIGHT, 0, 0));
  ApplyStoredProperties(kRows, *state);
  return window;
}

}  // namespace

const TypeDescriptor kListBoxType = {
    "\xC1\xD0\xB1\xED\xBF\xF2",  // 列表框
    "ListBox", 0x80000040, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(),
    StandardInterface<kRows, Create>};

bool ListBoxIsSelected(HWND list, int row) {
  if (StateOf<ListBox>(list) == nullptr || row < 0) return false;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (row >= count) return false;
  return SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0;
}

bool ListBoxSetSelected(HWND list, int row, bool selected) {
  if (StateOf<ListBox>(list) == nullptr || row < 0 || row >= SendMessageW(list, LB_GETCOUNT, 0, 0)) return false;
  // A list of single selection takes its one row as the current row.
  if ((GetWindowLongW(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) == 0) {
    SendMessageW(list, LB_SETCURSEL, selected ? static_cast<WPARAM>(row) : static_cast<WPARAM>(-1), 0);
    return true;
  }
  return SendMessageW(list, LB_SETSEL, selected ? TRUE : FALSE, static_cast<LPARAM>(row)) != LB_ERR;
}

#endif  // JICHUAN_STORED_BLOCK_ONLY
