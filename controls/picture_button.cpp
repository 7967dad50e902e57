// The picture button (PicBtn): no caption and no border, one of four pictures by its
// visual state, hover tracked by holding the mouse capture while the cursor is over it,
// a click on release inside, an optional toggle mode, and a shape cut out of its picture
// by a transparent colour.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <climits>
#include <memory>

#include "app/accessibility.h"
#include "app/events.h"
#include "app/gdi_handles.h"
#include "app/loader.h"
#include "app/offscreen_paint.h"
#include "app/picture.h"
#include "app/private_messages.h"
#include "app/property_rows.h"
#include "app/unit_name.h"
#include "app/window_store.h"
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct PicBtnProperties {
  std::int32_t ButtonType;
  std::int32_t IsDown;
  std::uint32_t TransparentColor;
  std::vector<std::uint8_t> PicNormal;
  std::vector<std::uint8_t> PicHover;
  std::vector<std::uint8_t> PicPressed;
  std::vector<std::uint8_t> PicDisabled;
};
using P = PicBtnProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("ButtonType", &P::ButtonType, 0),
    Stored("IsDown", &P::IsDown, 0),
    Stored("TransparentColor", &P::TransparentColor, kDefaultColour),  // the default value: no transparent colour
    Stored("PicNormal", &P::PicNormal),
    Stored("PicHover", &P::PicHover),
    Stored("PicPressed", &P::PicPressed),
    Stored("PicDisabled", &P::PicDisabled),
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(1, kStoredFields);

}  // namespace

extern const PropertyBlockType kPicBtnStoredBlock = BlockTypeOf<kStoredBlock>(kPicBtnTypeId, "PicBtn");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

constexpr wchar_t kClassName[] = L"PicBtn";
constexpr int kClickEvent = 0;

enum VisualState : int { kNormal = 0, kHover = 1, kPressed = 2 };
// Slots of the decoded pictures; hover and pressed share their numbers with the states.
enum PictureSlot : int { kNormalPicture = 0, kHoverPicture = 1, kPressedPicture = 2, kDisabledPicture = 3 };

struct PictureButton : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.PicBtn";
  bool toggle = false;
  bool down = false;
  int visualState = kNormal;
  OwnedBitmap pictures[4];  // as decoded, in units
  OwnedBitmap scaled[4];    // the same at the window's scale; none at 96 DPI
  // Where the last click was released: the system reports the mouse there again when the
  // capture goes, and the normal picture stays until the mouse has really moved.
  POINT releasedAt = {INT_MIN, INT_MIN};
  bool hasRegion = false;
  bool creating = true;
  bool spaceHeld = false;  // pressed by the space bar, clicked on its release
};

int SlotInUse(const PictureButton& button) {
  if (!IsWindowEnabled(button.window) && button.pictures[kDisabledPicture] != nullptr) return kDisabledPicture;
  if (button.visualState != kNormal && button.pictures[button.visualState] != nullptr) return button.visualState;
  return kNormalPicture;
}

HBITMAP ShownPicture(const PictureButton& button, int slot) {
  return button.scaled[slot] != nullptr ? button.scaled[slot].get() : button.pictures[slot].get();
}

// Made once per picture and scale, never on a paint.
void ScalePictureOf(PictureButton& button, int slot) {
  const DisplayScale scale = ScaleOf(button.window);
  const SIZE size = BitmapSize(button.pictures[slot].get());
  button.scaled[slot].reset(scale.IsUnscaled() || size.cx <= 0
                                ? nullptr
                                : ScalePicture(button.pictures[slot].get(), scale.ToPixels(size.cx), scale.ToPixels(size.cy)));
}

// The union of the bitmap's pixels that are not the key colour, collected as rectangles
// of runs along each row and joined into the result 2000 rectangles at a time. Read from
// the picture as decoded, so the outline keeps its exact edges, and each edge scaled.
OwnedRegion RegionFromBitmap(HBITMAP bitmap, COLORREF colour, DisplayScale scale) {
  constexpr DWORD kGrowth = 100;
  constexpr DWORD kRectanglesPerJoin = 2000;
  const SIZE size = BitmapSize(bitmap);
  if (size.cx <= 0 || size.cy <= 0) return nullptr;

  MemoryDc memory;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = size.cy;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  OwnedBitmap section(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (section == nullptr || bits == nullptr) return nullptr;
  COLORREF key = colour;
  {
    Selection selected(memory.get(), section.get());
    MemoryDc source;
    Selection sourceSelected(source.get(), bitmap);
    BitBlt(memory.get(), 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
    // The colour as the device shows it: set at (1, 1), read back, and put back.
    if (size.cx > 1 && size.cy > 1) {
      const COLORREF saved = GetPixel(memory.get(), 1, 1);
      SetPixel(memory.get(), 1, 1, colour);
      key = GetPixel(memory.get(), 1, 1);
      SetPixel(memory.get(), 1, 1, saved);
    }
  }
  GdiFlush();

  std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + kGrowth * sizeof(RECT));
  DWORD capacity = kGrowth;
  DWORD count = 0;
  RECT bounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  OwnedRegion result;
  auto join = [&]() {
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = count;
    data->rdh.nRgnSize = 0;
    data->rdh.rcBound = count != 0 ? bounds : RECT{0, 0, 0, 0};
    OwnedRegion part(ExtCreateRegion(nullptr, static_cast<DWORD>(sizeof(RGNDATAHEADER) + count * sizeof(RECT)), data));
    if (part != nullptr) {
      if (result == nullptr)
        result = std::move(part);
      else
        CombineRgn(result.get(), result.get(), part.get(), RGN_OR);
    }
    count = 0;
    bounds = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  };

  const auto* pixels = static_cast<const std::uint8_t*>(bits);
  const std::size_t stride = static_cast<std::size_t>(size.cx) * 4;
  auto isKey = [&](const std::uint8_t* pixel) {
    return pixel[0] == GetBValue(key) && pixel[1] == GetGValue(key) && pixel[2] == GetRValue(key);
  };
  for (LONG y = 0; y < size.cy; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(size.cy - 1 - y) * stride;
    for (LONG x = 0; x < size.cx;) {
      while (x < size.cx && isKey(row + x * 4)) ++x;
      const LONG start = x;
      while (x < size.cx && !isKey(row + x * 4)) ++x;
      if (x == start) continue;
      if (count == capacity) {
        capacity += kGrowth;
        buffer.resize(sizeof(RGNDATAHEADER) + capacity * sizeof(RECT));
      }
      auto* rectangles = reinterpret_cast<RECT*>(buffer.data() + sizeof(RGNDATAHEADER));
      const RECT run = {scale.ToPixels(start), scale.ToPixels(y), scale.ToPixels(x), scale.ToPixels(y + 1)};
      if (run.bottom == run.top) continue;  // a row that a reduced scale folds into the one before
      rectangles[count++] = run;
      bounds = {std::min(bounds.left, run.left), std::min(bounds.top, run.top), std::max(bounds.right, run.right),
                std::max(bounds.bottom, run.bottom)};
      if (count == kRectanglesPerJoin) join();
    }
  }
  join();
  return result;
}

// Each state picture has its own outline, so this runs on every change of the picture
// in use. A region that cannot be built leaves the button rectangular.
void RebuildShape(PictureButton& button) {
  HBITMAP picture = button.pictures[SlotInUse(button)].get();
  OwnedRegion region;
  if (button.properties.TransparentColor != kDefaultColour && picture != nullptr)
    region = RegionFromBitmap(picture, button.properties.TransparentColor & 0xFFFFFF, ScaleOf(button.window));
  if (region != nullptr || button.hasRegion) {
    const bool shaped = region != nullptr;
    if (GiveWindowRegion(button.window, std::move(region))) button.hasRegion = shaped;
  }
  InvalidateRect(button.window, nullptr, FALSE);
}

void SetVisualState(PictureButton& button, int state) {
  if (button.visualState == state) return;
  button.visualState = state;
  RebuildShape(button);
  UpdateWindow(button.window);
}

void Paint(PictureButton& button) {
  OffscreenPaint paint(button.window);
  FillRect(paint.dc(), &paint.client(), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBITMAP picture = ShownPicture(button, SlotInUse(button));
  if (picture == nullptr) return;
  const SIZE size = BitmapSize(picture);
  MemoryDc source(paint.dc());
  Selection selected(source.get(), picture);
  BitBlt(paint.dc(), 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
  // As a system button shows the keyboard's place, inside its edge.
  if (GetFocus() == button.window) {
    RECT focus = paint.client();
    InflateRect(&focus, -3, -3);
    SetTextColor(paint.dc(), RGB(0, 0, 0));
    SetBkColor(paint.dc(), RGB(255, 255, 255));
    DrawFocusRect(paint.dc(), &focus);
  }
}

void Click(PictureButton& button) {
  if (button.toggle) {
    button.down = !button.down;
    SetVisualState(button, button.down ? kPressed : kNormal);
  } else {
    SetVisualState(button, kNormal);
  }
  RaiseEvent(button.windowId, button.unitId, kClickEvent);
}

bool InsideClient(HWND window, LPARAM position) {
  RECT client;
  GetClientRect(window, &client);
  POINT point = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  return PtInRect(&client, point) != FALSE;
}

void OnMouseMove(PictureButton& button, WPARAM keys, LPARAM position) {
  if (button.toggle || !IsWindowEnabled(button.window)) {
    if (GetCapture() == button.window) ReleaseCapture();
    return;
  }
  const bool leftHeld = (keys & MK_LBUTTON) != 0;
  POINT screen = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  ClientToScreen(button.window, &screen);
  if (screen.x == button.releasedAt.x && screen.y == button.releasedAt.y) return;
  button.releasedAt = {INT_MIN, INT_MIN};
  HWND under = WindowFromPoint(screen);
  if (under == button.window || (under == nullptr && InsideClient(button.window, position))) {
    if (GetCapture() != button.window) SetCapture(button.window);
    SetVisualState(button, leftHeld ? kPressed : kHover);
  } else {
    if (!leftHeld && GetCapture() == button.window) ReleaseCapture();
    SetVisualState(button, kNormal);
  }
}

void OnLeftButtonUp(PictureButton& button, LPARAM position) {
  if (GetCapture() == button.window) ReleaseCapture();
  if (!InsideClient(button.window, position) || !IsWindowEnabled(button.window)) return;
  button.releasedAt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  ClientToScreen(button.window, &button.releasedAt);
  Click(button);
}

// A push button to assistive tools: its name is the unit's remark, which WM_GETTEXT answers.
// The action is posted, so that a tool is not held while the click's handler asks a question.
const AccessibleAnswers kAccessible = {
    ROLE_SYSTEM_PUSHBUTTON, WindowTextOf, nullptr, L"\u6309\u4E0B" /* 按下 */,
    [](HWND control) { PostMessageW(control, BM_CLICK, 0, 0); }, nullptr, nullptr, nullptr, 0};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PictureButton* button = AdoptState<PictureButton>(window, message, lParam);
  if (button == nullptr) return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wParam, lParam);
  LRESULT answer = 0;
  if (AnswerUnitName(button->windowId, button->unitId, message, wParam, lParam, &answer)) return answer;
  switch (message) {
    case WM_PAINT:
      Paint(*button);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_LBUTTONDOWN:
      if (InsideClient(window, lParam) && IsWindowEnabled(window) && !button->toggle) {
        SetVisualState(*button, kPressed);
        if (GetCapture() != window) SetCapture(window);
      }
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(*button, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(*button, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken away (a menu, a window drag): nothing is hovered or pressed now.
      if (reinterpret_cast<HWND>(lParam) != window && !button->toggle) SetVisualState(*button, kNormal);
      return 0;
    case WM_KILLFOCUS:
      if (GetCapture() == window) ReleaseCapture();
      if (button->spaceHeld && !button->toggle) SetVisualState(*button, kNormal);
      button->spaceHeld = false;
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_SETFOCUS:
      InvalidateRect(window, nullptr, FALSE);
      break;
    // Keys reach it as they reach a system push button: Enter through the window's walk,
    // which sends BM_CLICK, and the space bar here, pressed down and clicked on release.
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerAccessibleObject(window, wParam, lParam, kAccessible)) return object;
      break;
    case BM_CLICK:
      if (IsWindowEnabled(window)) Click(*button);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && (lParam & 0x40000000) == 0 && IsWindowEnabled(window)) {
        button->spaceHeld = true;
        if (!button->toggle) SetVisualState(*button, kPressed);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && button->spaceHeld) {
        button->spaceHeld = false;
        Click(*button);
        return 0;
      }
      break;
    case kReflectedMessageBase + WM_ACTIVATE:
      // Hover is held by the capture; an inactive window shows none.
      if (LOWORD(wParam) == WA_INACTIVE && GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_ENABLE:
      RebuildShape(*button);
      return 0;
    case kScaleChangedMessage:
      for (int slot = kNormalPicture; slot <= kDisabledPicture; ++slot) ScalePictureOf(*button, slot);
      RebuildShape(*button);
      return 0;
    case WM_NCDESTROY: {
      std::unique_ptr<PictureButton> owned = DetachState<PictureButton>(window);
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// --- properties --------------------------------------------------------------------

void ApplyButtonType(PictureButton& button, const PropertyValue&) { button.toggle = button.properties.ButtonType == 1; }

void ApplyIsDown(PictureButton& button, const PropertyValue&) {
  if (button.creating) {
    button.down = button.properties.IsDown != 0;
    return;
  }
  if (!button.toggle) return;
  button.down = button.properties.IsDown != 0;
  SetVisualState(button, button.down ? kPressed : kNormal);
}

PropertyValue ReadIsDown(PictureButton& button) { return NumberAnswer(button.down ? 1 : 0); }

// A new picture is decoded at once; the face changes only when it is the one in use.
void ApplyPicture(PictureButton& button, int slot, const std::vector<std::uint8_t>& bytes) {
  button.pictures[slot].reset(DecodePicture({bytes.data(), bytes.size()}));
  ScalePictureOf(button, slot);
  if (button.creating) return;
  const bool inUse = slot == kNormalPicture || (slot == kDisabledPicture && !IsWindowEnabled(button.window)) ||
                     (slot != kDisabledPicture && slot == button.visualState);
  if (inUse) RebuildShape(button);
}
void ApplyPicNormal(PictureButton& button, const PropertyValue&) {
  ApplyPicture(button, kNormalPicture, button.properties.PicNormal);
}
void ApplyPicHover(PictureButton& button, const PropertyValue&) {
  ApplyPicture(button, kHoverPicture, button.properties.PicHover);
}
void ApplyPicPressed(PictureButton& button, const PropertyValue&) {
  ApplyPicture(button, kPressedPicture, button.properties.PicPressed);
}
void ApplyPicDisabled(PictureButton& button, const PropertyValue&) {
  ApplyPicture(button, kDisabledPicture, button.properties.PicDisabled);
}

void ApplyTransparentColor(PictureButton& button, const PropertyValue&) {
  if (!button.creating) RebuildShape(button);
}

constexpr PropertyRow<PictureButton> kRows[] = {
    // 8 ButtonType: 0 push, 1 toggle
    {Describe("ButtonType", kKindChoice), Range(0, 1), Field(&P::ButtonType), nullptr, ApplyButtonType, false},
    // 9 IsDown: toggle buttons only; reads the live state
    {Describe("IsDown", kKindBoolean), kNoClamp, Field(&P::IsDown), ReadIsDown, ApplyIsDown, false},
    // 10 PicNormal: normal state and fallback
    {Describe("PicNormal", kKindPicture), kNoClamp, Field(&P::PicNormal), nullptr, ApplyPicNormal, false},
    // 11 PicHover
    {Describe("PicHover", kKindPicture), kNoClamp, Field(&P::PicHover), nullptr, ApplyPicHover, false},
    // 12 PicPressed: also while a toggle button is down
    {Describe("PicPressed", kKindPicture), kNoClamp, Field(&P::PicPressed), nullptr, ApplyPicPressed, false},
    // 13 PicDisabled
    {Describe("PicDisabled", kKindPicture), kNoClamp, Field(&P::PicDisabled), nullptr, ApplyPicDisabled, false},
    // 14 TransparentColor: cut out of the shape
    {Describe("TransparentColor", kKindColourOrDefault), kNoClamp, Field(&P::TransparentColor), nullptr,
     ApplyTransparentColor, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

HWND Create(const CreateRequest& request) {
  std::unique_ptr<PictureButton> button = NewState<PictureButton>(request);
  if (button == nullptr) return nullptr;
  HWND window = CreateWithState(std::move(button), kClassName, Procedure, request, 0,
                                WS_CHILD | WS_CLIPSIBLINGS | request.style);
  if (window == nullptr) return nullptr;
  PictureButton& state = *StateOf<PictureButton>(window);
  ApplyStoredProperties(kRows, state);
  state.creating = false;
  state.visualState = state.toggle && state.down ? kPressed : kNormal;
  RebuildShape(state);
  return window;
}

}  // namespace

const TypeDescriptor kPicBtnType = {
    "\xCD\xBC\xD0\xCE\xB0\xB4\xC5\xA5",  // 图形按钮
    "PicBtn", 0x80010040, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(),
    StandardInterface<kRows, Create>};

#endif  // JICHUAN_STORED_BLOCK_ONLY
