// The transparent label (TransLabel): text drawn straight over whatever lies behind it,
// with no background of its own, and a simple relief effect. The system paints the
// windows beneath a transparent window before it; after any change the label has those
// windows repaint the area it covers, so no old glyph survives.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <memory>

#include "app/accessibility.h"
#include "app/fonts_and_colours.h"
#include "app/gdi_handles.h"
#include "app/private_messages.h"
#include "app/loader.h"
#include "app/property_rows.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct TransLabelProperties {
  std::int32_t Effect;
  std::uint32_t TextColor;
  std::int32_t HAlign;
  std::int32_t VAlign;
  std::int32_t WordWrap;
  std::vector<std::uint8_t> Font;
  std::string Caption;
};
using P = TransLabelProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("Effect", &P::Effect, 0),
    Stored("TextColor", &P::TextColor, 0),
    Stored("HAlign", &P::HAlign, 0),
    Stored("VAlign", &P::VAlign, 1),
    Stored("WordWrap", &P::WordWrap, 0),
    Stored("Font", &P::Font),
    Stored("Caption", &P::Caption, "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9"),  // 透明标签
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(1, kStoredFields);

}  // namespace

extern const PropertyBlockType kTransLabelStoredBlock = BlockTypeOf<kStoredBlock>(kTransLabelTypeId, "TransLabel");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

constexpr wchar_t kClassName[] = L"TransLabel";

enum Effect : int { kNoEffect = 0, kSunken = 1, kRaised = 2, kShadow = 3 };

struct TransparentLabel : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.TransLabel";
  bool creating = true;
};

UINT LayoutFlags(const TransLabelProperties& properties) {
  static const UINT kHorizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  static const UINT kVertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
  UINT flags = DT_NOPREFIX | kHorizontal[properties.HAlign];
  if (properties.WordWrap != 0) return flags | DT_WORDBREAK;  // wrapped text starts at the top
  return flags | DT_SINGLELINE | kVertical[properties.VAlign];
}

void DrawCaption(HDC dc, const std::wstring& text, RECT area, int offset, COLORREF colour, UINT flags) {
  OffsetRect(&area, offset, offset);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, flags);
}

// Glyphs only: no erase, no fill, transparent background mode.
void Paint(TransparentLabel& label) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(label.window, &paint);
  RECT client;
  GetClientRect(label.window, &client);
  const std::wstring text = WideFromGbk(WindowTextGbk(label.window));
  if (!text.empty()) {
    const DisplayScale scale = ScaleOf(label.window);
    OwnedFont font = FontFromDescription(label.properties.Font, scale);
    Selection selectedFont(dc, FontOrDefault(font, scale));
    const UINT flags = LayoutFlags(label.properties);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = label.properties.TextColor & 0xFFFFFF;
    switch (label.properties.Effect) {
      case kSunken:
        DrawCaption(dc, text, client, scale.ToPixels(1), RGB(255, 255, 255), flags);
        DrawCaption(dc, text, client, 0, colour, flags);
        break;
      case kRaised:
        DrawCaption(dc, text, client, 0, RGB(255, 255, 255), flags);
        DrawCaption(dc, text, client, scale.ToPixels(1), colour, flags);
        break;
      case kShadow:
        DrawCaption(dc, text, client, scale.ToPixels(2), RGB(0, 0, 0), flags);
        DrawCaption(dc, text, client, 0, colour, flags);
        break;
      default:
        DrawCaption(dc, text, client, 0, colour, flags);
        break;
    }
  }
  EndPaint(label.window, &paint);
}

HWND TopLevelOf(HWND window) {
  HWND top = window;
  for (;;) {
    if ((GetWindowLongPtrW(top, GWL_STYLE) & WS_POPUP) != 0) return top;
    HWND parent = GetParent(top);
    if (parent == nullptr) return top;
    top = parent;
  }
}

// Depth first: each child's visible descendants, then the child, children in z-order
// from the top.
void CollectVisible(HWND parent, std::vector<HWND>& windows) {
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    CollectVisible(child, windows);
    windows.push_back(child);
  }
}

// The windows beneath repaint the label's area (bottom of the z-order first, each before
// the windows inside it), then the label draws its text anew over them.
void RefreshBackground(TransparentLabel& label) {
  if (label.creating) return;
  HWND top = TopLevelOf(label.window);
  RECT labelScreen;
  GetClientRect(label.window, &labelScreen);
  MapWindowPoints(label.window, nullptr, reinterpret_cast<POINT*>(&labelScreen), 2);
  if (top != label.window) {
    RECT inTop = labelScreen;
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&inTop), 2);
    InvalidateRect(top, &inTop, TRUE);
    UpdateWindow(top);
    std::vector<HWND> windows;
    CollectVisible(top, windows);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
      // The label itself draws once, last: glyphs drawn twice would blend their edges twice.
      if (*window == label.window) continue;
      RECT bounds;
      RECT overlap;
      GetWindowRect(*window, &bounds);
      if (!IntersectRect(&overlap, &bounds, &labelScreen)) continue;
      MapWindowPoints(nullptr, *window, reinterpret_cast<POINT*>(&overlap), 2);
      RedrawWindow(*window, &overlap, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ERASENOW | RDW_UPDATENOW);
    }
  }
  InvalidateRect(label.window, nullptr, FALSE);
}

// Static text to assistive tools, named by its caption.
const AccessibleAnswers kAccessible = {ROLE_SYSTEM_STATICTEXT, WindowTextOf, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TransparentLabel* label = AdoptState<TransparentLabel>(window, message, lParam);
  if (label == nullptr) return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(*label);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // whatever lies beneath shows between the glyphs
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerAccessibleObject(window, wParam, lParam, kAccessible)) return object;
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // no face of its own to press: the window beneath takes the mouse
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      if ((position->flags & SWP_NOMOVE) == 0 || (position->flags & SWP_NOSIZE) == 0) RefreshBackground(*label);
      break;
    }
    case kScaleChangedMessage:
      RefreshBackground(*label);
      return 0;
    case WM_NCDESTROY: {
      std::unique_ptr<TransparentLabel> owned = DetachState<TransparentLabel>(window);
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// --- properties --------------------------------------------------------------------

void ApplyCaption(TransparentLabel& label, const PropertyValue&) {
  SetWindowTextW(label.window, WideFromGbk(label.properties.Caption).c_str());
  RefreshBackground(label);
}

void ApplyLook(TransparentLabel& label, const PropertyValue&) { RefreshBackground(label); }

constexpr PropertyRow<TransparentLabel> kRows[] = {
    // 8 Caption: may hold CR LF
    {Describe("Caption", kKindText), kNoClamp, Field(&P::Caption), nullptr, ApplyCaption, false},
    // 9 Effect: 0 none, 1 sunken, 2 raised, 3 shadow
    {Describe("Effect", kKindChoice), Range(0, 3), Field(&P::Effect), nullptr, ApplyLook, false},
    // 10 Font: 60-byte description or none
    {Describe("Font", kKindFont), kNoClamp, Field(&P::Font), nullptr, ApplyLook, false},
    // 11 TextColor
    {Describe("TextColor", kKindColour), kNoClamp, Field(&P::TextColor), nullptr, ApplyLook, false},
    // 12 HAlign: 0 left, 1 centred, 2 right
    {Describe("HAlign", kKindChoice), Range(0, 2), Field(&P::HAlign), nullptr, ApplyLook, false},
    // 13 WordWrap: break at words and line breaks
    {Describe("WordWrap", kKindBoolean), kNoClamp, Field(&P::WordWrap), nullptr, ApplyLook, false},
    // 14 VAlign: single line only, 0 top, 1 centred, 2 bottom
    {Describe("VAlign", kKindChoice), Range(0, 2), Field(&P::VAlign), nullptr, ApplyLook, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

HWND Create(const CreateRequest& request) {
  std::unique_ptr<TransparentLabel> label = NewState<TransparentLabel>(request);
  if (label == nullptr) return nullptr;
  HWND window = CreateWithState(std::move(label), kClassName, Procedure, request, WS_EX_TRANSPARENT,
                                WS_CHILD | WS_CLIPSIBLINGS | request.style);
  if (window == nullptr) return nullptr;
  TransparentLabel& state = *StateOf<TransparentLabel>(window);
  ApplyStoredProperties(kRows, state);
  state.creating = false;
  return window;
}

}  // namespace

const TypeDescriptor kTransLabelType = {
    "\xCD\xB8\xC3\xF7\xB1\xEA\xC7\xA9",  // 透明标签
    "TransLabel", 0x00012040, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(),
    StandardInterface<kRows, Create>};

#endif  // JICHUAN_STORED_BLOCK_ONLY
