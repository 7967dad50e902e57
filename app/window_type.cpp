#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include "app/window_type.h"

#include <algorithm>
#include <memory>

#include <mmsystem.h>
#include <shellapi.h>

#include "app/display_scale.h"
#include "app/events.h"
#include "app/fonts_and_colours.h"
#include "app/gdi_handles.h"
#include "app/loader.h"
#include "app/offscreen_paint.h"
#include "app/picture.h"
#include "app/private_messages.h"
#include "app/property_rows.h"
#include "app/sounds.h"
#include "app/window_menu.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct WindowProperties {
  std::int32_t BorderStyle;
  std::int32_t PictureMode;
  std::uint32_t BackColor;
  std::int32_t MaxButton;
  std::int32_t MinButton;
  std::int32_t ControlBox;
  std::int32_t StartPosition;
  std::int32_t Movable;
  std::int32_t SoundMode;
  std::int32_t EnterMovesFocus;
  std::int32_t EscCloses;
  std::int32_t F1Help;
  std::int32_t HelpContext;
  std::int32_t TaskbarButton;
  std::int32_t ClientDrag;
  std::int32_t Shape;
  std::int32_t AlwaysOnTop;
  std::int32_t Property30;
  std::string ClassName;
  std::vector<std::uint8_t> Picture;
  std::vector<std::uint8_t> Icon;
  std::vector<std::uint8_t> Sound;
  std::string Title;
  std::string HelpFile;
};
using P = WindowProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("BorderStyle", &P::BorderStyle, 2),
    Stored("PictureMode", &P::PictureMode, 1),
    Stored("BackColor", &P::BackColor, kDefaultColour),
    Stored("MaxButton", &P::MaxButton, 0),
    Stored("MinButton", &P::MinButton, 0),
    Stored("ControlBox", &P::ControlBox, 1),
    Stored("StartPosition", &P::StartPosition, 1),
    Stored("Movable", &P::Movable, 1),
    Stored("SoundMode", &P::SoundMode, 0),
    Stored("EnterMovesFocus", &P::EnterMovesFocus, 0),
    Stored("EscCloses", &P::EscCloses, 1),
    Stored("F1Help", &P::F1Help, 0),
    Stored("HelpContext", &P::HelpContext, 0),
    Stored("TaskbarButton", &P::TaskbarButton, 1, 2),
    Stored("ClientDrag", &P::ClientDrag, 0, 3),
    Stored("Shape", &P::Shape, 0, 3),
    Stored("AlwaysOnTop", &P::AlwaysOnTop, 0, 4),
    Stored("Property30", &P::Property30, 0, 5),  // a boolean without a name
    Stored("ClassName", &P::ClassName, {}, 6),  // empty means "QPWindow"
    Stored("Picture", &P::Picture),
    Stored("Icon", &P::Icon),
    Stored("Sound", &P::Sound),
    Stored("Title", &P::Title),
    Stored("HelpFile", &P::HelpFile),
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(6, kStoredFields);

}  // namespace

extern const PropertyBlockType kWindowStoredBlock = BlockTypeOf<kStoredBlock>(kWindowTypeId, "window");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

constexpr wchar_t kDefaultClassName[] = L"QPWindow";

enum WindowEvent : int { kCreated = 0, kCloseAsked = 1, kDestroyed = 2, kMoved = 3, kResized = 4, kFilesDropped = 5 };
enum PictureMode : int { kAtTopLeft = 0, kTiled = 1, kCentredFitting = 2, kStretched = 3 };

HWND hiddenOwner = nullptr;

struct TopLevelWindow : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.Window";
  OwnedBitmap background;  // decoded at the first paint that needs it, then kept
  bool backgroundDecoded = false;
  // Made from it once per scale or client size, never on every paint: the picture at the
  // window's scale, and the whole stretched face.
  OwnedBitmap scaledBackground;
  int scaledBackgroundDpi = 0;
  OwnedBitmap stretchedFace;
  SIZE stretchedFaceSize = {0, 0};
  int stretchedFaceDpi = 0;
  OwnedIcon bigIcon;
  OwnedIcon smallIcon;
  bool loaded = false;
  bool creating = true;
  // The client area's place and size when events 3 and 4 were last due: showing the
  // window reports both again without changing either.
  POINT lastPosition = {0, 0};
  SIZE lastSize = {0, 0};
  SIZE laidOutSize = {0, 0};  // the stored size at the window's scale, which the system may not shrink
  HWND lastFocus = nullptr;  // the control that had the focus when the window was last active
  // The paths of the latest drop, for its handler to read.
  std::vector<std::string> droppedFiles;
};

// --- styles --------------------------------------------------------------------------

struct FrameStyle {
  DWORD style;
  DWORD extendedStyle;
};

// Indexed by `BorderStyle`, for every style but 0: what comes on top of the dialog frame.
const FrameStyle kBorderStyles[] = {
    {0, 0},                               // 0 no frame at all
    {WS_THICKFRAME, 0},                   // 1 sizing frame
    {0, 0},                               // 2 fixed single frame
    {WS_THICKFRAME, WS_EX_TOOLWINDOW},    // 3 sizing tool window
    {0, WS_EX_TOOLWINDOW},                // 4 fixed tool window
    {WS_THICKFRAME, WS_EX_CLIENTEDGE},    // 5 sizing, sunken client
    {0, WS_EX_CLIENTEDGE},                // 6 fixed, sunken client
};

constexpr DWORD kFrameStyleBits =
    WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_POPUP;
constexpr DWORD kFrameExtendedBits = WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE;

FrameStyle FrameStyleOf(const WindowProperties& properties, bool owned) {
  FrameStyle frame = {0, 0};
  if (properties.BorderStyle != 0) {
    if (!properties.Title.empty() || properties.ControlBox == 1) {
      frame.style |= WS_CAPTION;
      if (properties.ControlBox == 1) frame.style |= WS_SYSMENU;
    }
    frame.style |= WS_DLGFRAME | kBorderStyles[properties.BorderStyle].style;
    frame.extendedStyle |= kBorderStyles[properties.BorderStyle].extendedStyle;
  }
  if (properties.MaxButton == 1) frame.style |= WS_MAXIMIZEBOX;
  if (properties.MinButton == 1) frame.style |= WS_MINIMIZEBOX;
  // The system gives every overlapped window a caption; a window without one must be a
  // pop-up to stay without.
  if (owned || (frame.style & WS_CAPTION) != WS_CAPTION) frame.style |= WS_POPUP;
  return frame;
}

// --- painting the face -----------------------------------------------------------------

// The stretched face for the client area's size: at 96 DPI the system's halftone stretch,
// as the windows always had it; at another scale the frame's smooth resampling.
HBITMAP StretchedFace(TopLevelWindow& window, HDC dc, SIZE size, DisplayScale scale) {
  if (window.stretchedFace != nullptr && window.stretchedFaceSize.cx == size.cx &&
      window.stretchedFaceSize.cy == size.cy && window.stretchedFaceDpi == scale.dpi)
    return window.stretchedFace.get();
  window.stretchedFace.reset();
  HBITMAP picture = window.background.get();
  const SIZE pictureSize = BitmapSize(picture);
  if (scale.IsUnscaled()) {
    OwnedBitmap face(CreateCompatibleBitmap(dc, size.cx, size.cy));
    MemoryDc target(dc);
    MemoryDc source(dc);
    if (face == nullptr || target.get() == nullptr || source.get() == nullptr) return nullptr;
    Selection selectedFace(target.get(), face.get());
    Selection selectedPicture(source.get(), picture);
    SetStretchBltMode(target.get(), HALFTONE);
    SetBrushOrgEx(target.get(), 0, 0, nullptr);
    StretchBlt(target.get(), 0, 0, size.cx, size.cy, source.get(), 0, 0, pictureSize.cx, pictureSize.cy, SRCCOPY);
    window.stretchedFace = std::move(face);
  } else {
    window.stretchedFace.reset(ScalePicture(picture, size.cx, size.cy));
  }
  window.stretchedFaceSize = size;
  window.stretchedFaceDpi = scale.dpi;
  return window.stretchedFace.get();
}

// The picture at its own size in units: in the window's pixels at its scale.
HBITMAP PictureAtScale(TopLevelWindow& window, DisplayScale scale) {
  if (scale.IsUnscaled()) return window.background.get();
  if (window.scaledBackgroundDpi != scale.dpi) {
    const SIZE size = BitmapSize(window.background.get());
    window.scaledBackground.reset(ScalePicture(window.background.get(), scale.ToPixels(size.cx), scale.ToPixels(size.cy)));
    window.scaledBackgroundDpi = scale.dpi;
  }
  return window.scaledBackground != nullptr ? window.scaledBackground.get() : window.background.get();
}

void DrawBitmap(HDC dc, int x, int y, HBITMAP picture, SIZE size) {
  MemoryDc source(dc);
  Selection selected(source.get(), picture);
  BitBlt(dc, x, y, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
}

void DrawBackground(TopLevelWindow& window, HDC dc, const RECT& client) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const DisplayScale scale = ScaleOf(window.window);
  if (window.properties.PictureMode == kStretched || window.properties.PictureMode > kCentredFitting) {
    if (width <= 0 || height <= 0) return;
    if (HBITMAP face = StretchedFace(window, dc, {width, height}, scale)) DrawBitmap(dc, 0, 0, face, {width, height});
    return;
  }
  HBITMAP picture = PictureAtScale(window, scale);
  const SIZE size = BitmapSize(picture);
  if (size.cx <= 0 || size.cy <= 0) return;
  switch (window.properties.PictureMode) {
    case kAtTopLeft:
      DrawBitmap(dc, 0, 0, picture, size);
      break;
    case kTiled:
      for (int y = 0; y < height; y += size.cy)
        for (int x = 0; x < width; x += size.cx) DrawBitmap(dc, x, y, picture, size);
      break;
    default: {
      // Scaled down to fit with its proportions, never up.
      MemoryDc source(dc);
      Selection selected(source.get(), picture);
      double fit = std::min({1.0, static_cast<double>(width) / size.cx, static_cast<double>(height) / size.cy});
      const int shownWidth = static_cast<int>(size.cx * fit);
      const int shownHeight = static_cast<int>(size.cy * fit);
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchBlt(dc, (width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth, shownHeight, source.get(), 0,
                 0, size.cx, size.cy, SRCCOPY);
      break;
    }
  }
}

void Paint(TopLevelWindow& window) {
  OffscreenPaint paint(window.window);
  if (!window.backgroundDecoded && !window.properties.Picture.empty()) {
    window.background.reset(DecodePicture({window.properties.Picture.data(), window.properties.Picture.size()}));
    window.backgroundDecoded = true;
  }
  // What the picture leaves uncovered shows the back colour; drawn off-screen, so the
  // fill under the picture never reaches the screen.
  OwnedBrush back(CreateSolidBrush(ColourOrSystem(window.properties.BackColor, COLOR_BTNFACE)));
  FillRect(paint.dc(), &paint.client(), back.get());
  if (window.background != nullptr) DrawBackground(window, paint.dc(), paint.client());
}

// --- icons and sound -------------------------------------------------------------------

BOOL CALLBACK TakeFirstIconGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<LPWSTR*>(found) = name;
  return FALSE;
}

// The program's own icon: the first icon group of the executable, if it has one.
HICON ProgramIcon(int size) {
  HMODULE module = GetModuleHandleW(nullptr);
  LPWSTR name = nullptr;
  EnumResourceNamesW(module, reinterpret_cast<LPCWSTR>(RT_GROUP_ICON), TakeFirstIconGroup,
                     reinterpret_cast<LONG_PTR>(&name));
  if (name == nullptr) return nullptr;
  return static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, size, size, LR_SHARED));
}

void ApplyIcon(TopLevelWindow& window, const PropertyValue&) {
  const ByteSpan file = {window.properties.Icon.data(), window.properties.Icon.size()};
  window.bigIcon.reset(file.size != 0 ? IconFromIconFile(file, 32) : nullptr);
  window.smallIcon.reset(file.size != 0 ? IconFromIconFile(file, 16) : nullptr);
  HICON big = window.bigIcon != nullptr ? window.bigIcon.get() : ProgramIcon(GetSystemMetrics(SM_CXICON));
  HICON small = window.smallIcon != nullptr ? window.smallIcon.get() : ProgramIcon(GetSystemMetrics(SM_CXSMICON));
  SendMessageW(window.window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(window.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

bool IsWave(const std::vector<std::uint8_t>& sound) {
  return sound.size() >= 12 && std::equal(sound.begin(), sound.begin() + 4, "RIFF") &&
         std::equal(sound.begin() + 8, sound.begin() + 12, "WAVE");
}

// Only wave sounds are played; the program's windows have none.
void ApplySound(TopLevelWindow& window, const PropertyValue&) {
  if (!window.creating || window.properties.SoundMode == 2 || !IsWave(window.properties.Sound)) return;
  PlaySoundBytes(window.properties.Sound, window.properties.SoundMode == 0 ? SND_LOOP : 0, &window);
}

// --- properties ------------------------------------------------------------------------

void ApplyTitle(TopLevelWindow& window, const PropertyValue&) {
  if (!window.creating) SetWindowTextW(window.window, WideFromGbk(window.properties.Title).c_str());
}

void ApplyFrame(TopLevelWindow& window, const PropertyValue&) {
  if (window.creating) return;
  const bool owned = GetWindow(window.window, GW_OWNER) != nullptr && GetWindow(window.window, GW_OWNER) != hiddenOwner;
  const FrameStyle frame = FrameStyleOf(window.properties, owned);
  const LONG_PTR style = GetWindowLongPtrW(window.window, GWL_STYLE);
  const LONG_PTR extended = GetWindowLongPtrW(window.window, GWL_EXSTYLE);
  SetWindowLongPtrW(window.window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(kFrameStyleBits)) | frame.style);
  SetWindowLongPtrW(window.window, GWL_EXSTYLE, (extended & ~static_cast<LONG_PTR>(kFrameExtendedBits)) | frame.extendedStyle);
  SetWindowPos(window.window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The face is painted under transparent controls too, so they must paint again after it.
void RepaintFace(HWND window) { RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }

void ApplyPicture(TopLevelWindow& window, const PropertyValue&) {
  window.background.reset();
  window.backgroundDecoded = false;
  window.scaledBackground.reset();
  window.scaledBackgroundDpi = 0;
  window.stretchedFace.reset();
  if (!window.creating) RepaintFace(window.window);
}

void ApplyFace(TopLevelWindow& window, const PropertyValue&) {
  if (!window.creating) RepaintFace(window.window);
}

PropertyValue ReadStartPosition(TopLevelWindow& window) {
  if (IsIconic(window.window)) return NumberAnswer(kMinimised);
  if (IsZoomed(window.window)) return NumberAnswer(kMaximised);
  return NumberAnswer(kStoredPosition);
}

void ApplyMovable(TopLevelWindow& window, const PropertyValue&) {
  if (window.properties.Movable == 0) {
    DeleteMenu(GetSystemMenu(window.window, FALSE), SC_MOVE, MF_BYCOMMAND);
  } else if (!window.creating) {
    GetSystemMenu(window.window, TRUE);  // back to the full system menu
  }
}

// `Shape` 1 cuts the window to the ellipse of its rectangle, 2 rounds its corners by a
// quarter of its shorter side; 0 and every other value leave it rectangular.
enum WindowShape : int { kRectangle = 0, kEllipse = 1, kRoundedRectangle = 2 };

void ApplyShapeRegion(HWND window, int shape) {
  RECT rectangle;
  GetWindowRect(window, &rectangle);
  const int width = rectangle.right - rectangle.left;
  const int height = rectangle.bottom - rectangle.top;
  HRGN region = nullptr;
  if (shape == kEllipse) {
    region = CreateEllipticRgn(0, 0, width + 1, height + 1);
  } else if (shape == kRoundedRectangle) {
    const int corner = std::min(width, height) / 4;
    region = CreateRoundRectRgn(0, 0, width + 1, height + 1, corner, corner);
  }
  // The window owns the region once it is set, and not before.
  if (SetWindowRgn(window, region, IsWindowVisible(window)) == 0 && region != nullptr) DeleteObject(region);
}

void ApplyShape(TopLevelWindow& window, const PropertyValue&) {
  if (window.creating && window.properties.Shape == kRectangle) return;
  ApplyShapeRegion(window.window, window.properties.Shape);
}

void ApplyAlwaysOnTop(TopLevelWindow& window, const PropertyValue&) {
  if (window.creating && window.properties.AlwaysOnTop == 0) return;
  SetWindowPos(window.window, window.properties.AlwaysOnTop == 1 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A path that code page 936 cannot say, nor its short form, is an empty line: the handler
// refuses it rather than open a look-alike.
PropertyValue ReadDroppedFiles(TopLevelWindow& window) {
  std::string lines;
  for (std::size_t i = 0; i < window.droppedFiles.size(); ++i) lines += (i == 0 ? "" : "\n") + window.droppedFiles[i];
  return TextAnswer(lines);
}

std::vector<std::string> DroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::vector<wchar_t> path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size()));
    paths.push_back(GbkPathFromWide(path.data()));
  }
  return paths;
}

// Only a window whose description binds the event takes drops: the others keep the system's
// no-entry pointer.
bool BindsEvent(std::uint32_t windowId, int eventIndex) {
  const WindowRecord* record = FindStoredWindow(windowId);
  if (record == nullptr || record->units.empty()) return false;
  for (const EventBinding& binding : record->units[0].events)
    if (binding.eventIndex == static_cast<std::uint32_t>(eventIndex) && binding.handlerOffset != kNoHandler) return true;
  return false;
}

using Row = PropertyRow<TopLevelWindow>;
constexpr Row kRows[] = {
    // 8 Title
    {Describe("Title", kKindText), kNoClamp, Field(&P::Title), nullptr, ApplyTitle, false},
    // 9 BorderStyle: 0 none ... 6, see kBorderStyles
    {Describe("BorderStyle", kKindChoice), Range(0, 6), Field(&P::BorderStyle), nullptr, ApplyFrame, false},
    // 10 BackColor: what the picture leaves uncovered
    {Describe("BackColor", kKindColourOrDefault), kNoClamp, Field(&P::BackColor), nullptr, ApplyFace, false},
    // 11 Picture: the background, decoded at the first paint
    {Describe("Picture", kKindPicture), kNoClamp, Field(&P::Picture), nullptr, ApplyPicture, false},
    // 12 PictureMode: 0 top left, 1 tiled, 2 centred and fitted, 3 stretched
    {Describe("PictureMode", kKindChoice), Range(0, 3), Field(&P::PictureMode), nullptr, ApplyFace, false},
    // 13 Sound: wave data played when the window is made
    {Describe("Sound", kKindSound), kNoClamp, Field(&P::Sound), nullptr, ApplySound, false},
    // 14 SoundMode: 0 repeat, 1 once, 2 not started
    {Describe("SoundMode", kKindChoice), Range(0, 2), Field(&P::SoundMode), nullptr, nullptr, false},
    // 15 ControlBox: caption with system menu and close box
    {Describe("ControlBox", kKindBoolean), kNoClamp, Field(&P::ControlBox), nullptr, ApplyFrame, false},
    // 16 MaxButton
    {Describe("MaxButton", kKindBoolean), kNoClamp, Field(&P::MaxButton), nullptr, ApplyFrame, false},
    // 17 MinButton
    {Describe("MinButton", kKindBoolean), kNoClamp, Field(&P::MinButton), nullptr, ApplyFrame, false},
    // 18 StartPosition: 0 stored, 1 centred, 2 minimised, 3 maximised; reads the live state
    {Describe("StartPosition", kKindChoice), Range(0, 3), Field(&P::StartPosition), ReadStartPosition, nullptr,
     false},
    // 19 Movable: false removes Move from the system menu
    {Describe("Movable", kKindBoolean), kNoClamp, Field(&P::Movable), nullptr, ApplyMovable, false},
    // 20 Icon: an icon file
    {Describe("Icon", kKindIcon), kNoClamp, Field(&P::Icon), nullptr, ApplyIcon, false},
    // 21 EnterMovesFocus
    {Describe("EnterMovesFocus", kKindBoolean), kNoClamp, Field(&P::EnterMovesFocus), nullptr, nullptr, false},
    // 22 EscCloses
    {Describe("EscCloses", kKindBoolean), kNoClamp, Field(&P::EscCloses), nullptr, nullptr, false},
    // 23 F1Help
    {Describe("F1Help", kKindBoolean), kNoClamp, Field(&P::F1Help), nullptr, nullptr, false},
    // 24 HelpFile: empty means the program's name with "hlp"
    {Describe("HelpFile", kKindTextFile), kNoClamp, Field(&P::HelpFile), nullptr, nullptr, false},
    // 25 HelpContext: 0 the contents
    {Describe("HelpContext", kKindInteger), kNoClamp, Field(&P::HelpContext), nullptr, nullptr, false},
    // 26 TaskbarButton: false makes the hidden frame window the owner
    {Describe("TaskbarButton", kKindBoolean), kNoClamp, Field(&P::TaskbarButton), nullptr, nullptr, false},
    // 27 ClientDrag: a press on the client area drags the window
    {Describe("ClientDrag", kKindBoolean), kNoClamp, Field(&P::ClientDrag), nullptr, nullptr, false},
    // 28 Shape: 0 rectangle, 1 ellipse, 2 rounded corners, see WindowShape
    {Describe("Shape", kKindChoice), kNoClamp, Field(&P::Shape), nullptr, ApplyShape, false},
    // 29 AlwaysOnTop
    {Describe("AlwaysOnTop", kKindBoolean), kNoClamp, Field(&P::AlwaysOnTop), nullptr, ApplyAlwaysOnTop, false},
    // 30 a boolean kept as stored
    {Describe("Property30", kKindBoolean), kNoClamp, Field(&P::Property30), nullptr, nullptr, false},
    // 31 ClassName: empty means "QPWindow"
    {Describe("ClassName", kKindText), kNoClamp, Field(&P::ClassName), nullptr, nullptr, false},
    // 32 DroppedFiles: the paths of the latest drop, one a line; read only
    {Describe("DroppedFiles", kKindText), kNoClamp, RunTimeOnly<P>(), ReadDroppedFiles, nullptr, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

// --- scale ----------------------------------------------------------------------------

// The stored rectangle in the window's pixels; a centred window is centred on the work
// area of its monitor with its scaled size, and one larger than the work area starts at
// the work area's top left.
RECT StartRectangle(HWND window, const CreateRequest& request, int startPosition, DisplayScale scale) {
  const int width = scale.ToPixels(request.width);
  const int height = scale.ToPixels(request.height);
  POINT at = {scale.ToPixels(request.left), scale.ToPixels(request.top)};
  if (startPosition == kCentred) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor)) work = monitor.rcWork;
    at.x = std::max(work.left, work.left + (work.right - work.left - width) / 2);
    at.y = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);
  }
  return {at.x, at.y, at.x + width, at.y + height};
}

// The window has moved to a monitor of another scale: it takes the rectangle the system
// suggests, its units go to their rectangles at the new scale and make their fonts and
// pictures anew. Nothing is made again, so typed text, selection and focus stay.
void ChangeScale(TopLevelWindow& window, DisplayScale scale, const RECT& suggested) {
  RecordScale(window.window, scale);
  window.laidOutSize = {suggested.right - suggested.left, suggested.bottom - suggested.top};
  SetWindowPos(window.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  const std::vector<LiveUnit> units = LiveUnitsOf(window.windowId);
  for (const LiveUnit& unit : units) {
    if (unit.listIndex == 0 || unit.window == nullptr || unit.record == nullptr || unit.record->IsMenuItem()) continue;
    const UnitRecord& record = *unit.record;
    SetWindowPos(unit.window, nullptr, scale.ToPixels(record.left), scale.ToPixels(record.top),
                 scale.ToPixels(record.width), scale.ToPixels(record.height), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const LiveUnit& unit : units)
    if (unit.listIndex != 0 && unit.window != nullptr) SendMessageW(unit.window, kScaleChangedMessage, scale.dpi, 0);
  RepaintFace(window.window);
}

// --- messages --------------------------------------------------------------------------

// Notifications go back to the control that sent them, so each control type handles its
// own; an answer of 0 leaves the request to the default procedure.
bool ReflectToControl(HWND window, HWND control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
  if (control == nullptr || GetParent(control) != window) return false;
  answer = SendMessageW(control, kReflectedMessageBase + message, wParam, lParam);
  return true;
}

LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  TopLevelWindow* window = AdoptState<TopLevelWindow>(handle, message, lParam);
  if (window == nullptr) return message == WM_NCCREATE ? FALSE : DefWindowProcW(handle, message, wParam, lParam);
  LRESULT answer = 0;
  switch (message) {
    case WM_PAINT:
      Paint(*window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_CLOSE: {
      // A handler that answers false keeps the window open.
      const EventOutcome outcome = RaiseEvent(window->windowId, window->unitId, kCloseAsked);
      if (!(outcome.hasResult && outcome.result == 0)) DestroyWindow(handle);
      return 0;
    }
    case WM_QUERYENDSESSION: {
      SetSessionEnding(true);
      const EventOutcome outcome = RaiseEvent(window->windowId, window->unitId, kCloseAsked);
      SetSessionEnding(false);
      return outcome.hasResult && outcome.result == 0 ? FALSE : TRUE;
    }
    case kCloseRequestMessage:
      DestroyWindow(handle);
      return 0;
    case kWindowLoadedMessage: {
      window->loaded = true;
      RECT client;
      GetClientRect(handle, &client);
      POINT origin = {0, 0};
      ClientToScreen(handle, &origin);
      window->lastPosition = origin;
      window->lastSize = {client.right, client.bottom};
      RepaintFace(handle);
      return 0;
    }
    case WM_MOVE: {
      const POINT position = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (window->loaded && (position.x != window->lastPosition.x || position.y != window->lastPosition.y)) {
        window->lastPosition = position;
        RaiseEvent(window->windowId, window->unitId, kMoved);
      }
      break;
    }
    case WM_SIZE: {
      if (window->properties.Shape != kRectangle) ApplyShapeRegion(handle, window->properties.Shape);
      const SIZE size = {LOWORD(lParam), HIWORD(lParam)};
      if (window->loaded && (size.cx != window->lastSize.cx || size.cy != window->lastSize.cy)) {
        window->lastSize = size;
        RaiseEvent(window->windowId, window->unitId, kResized);
      }
      break;
    }
    case WM_SETCURSOR:
      // The unit under the pointer shows its own cursor, if it has one; elsewhere (the
      // frame, the caption) the system's own.
      if (LOWORD(lParam) == HTCLIENT) {
        if (HCURSOR cursor = UnitCursorAt(window->windowId, reinterpret_cast<HWND>(wParam))) {
          SetCursor(cursor);
          return TRUE;
        }
      }
      break;
    case WM_COMMAND:
      if (lParam == 0 && RaiseMenuCommand(window->windowId, wParam)) return 0;
      if (lParam != 0 && ReflectToControl(handle, reinterpret_cast<HWND>(lParam), message, wParam, lParam, answer))
        return 0;
      break;
    case WM_NOTIFY:
      if (ReflectToControl(handle, reinterpret_cast<const NMHDR*>(lParam)->hwndFrom, message, wParam, lParam, answer))
        return answer;
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_MENU && ReflectToControl(handle, item->hwndItem, message, wParam, lParam, answer))
        return TRUE;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      if (ReflectToControl(handle, reinterpret_cast<HWND>(lParam), message, wParam, lParam, answer) && answer != 0)
        return answer;
      break;
    case WM_ACTIVATE:
      // Children hear nothing of it from the system; a control that shows hover drops it.
      if (LOWORD(wParam) == WA_INACTIVE) {
        // As a dialog does: the control with the focus gets it back when the window is
        // active again, after a message box or another window.
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle, focus)) window->lastFocus = focus;
        for (HWND child = GetWindow(handle, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
          SendMessageW(child, kReflectedMessageBase + message, wParam, lParam);
      } else if (HIWORD(wParam) == 0 && window->lastFocus != nullptr && IsChild(handle, window->lastFocus) &&
                 IsWindowVisible(window->lastFocus) && IsWindowEnabled(window->lastFocus)) {
        SetFocus(window->lastFocus);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      window->droppedFiles = DroppedPaths(drop);
      DragFinish(drop);
      RaiseEvent(window->windowId, window->unitId, kFilesDropped);
      return 0;
    }
    case WM_DESTROY:
      StopSoundOf(window);
      RaiseEvent(window->windowId, window->unitId, kDestroyed);
      break;
    case WM_GETMINMAXINFO: {
      // The system holds a window to the screen's size; a window whose scaled rectangle is
      // larger keeps it, and starts at the work area's top left.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, window->laidOutSize.cx);
      limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, window->laidOutSize.cy);
      break;
    }
    case WM_DPICHANGED:
      ChangeScale(*window, {LOWORD(wParam)}, *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NCDESTROY: {
      ForgetScale(handle);
      std::unique_ptr<TopLevelWindow> owned = DetachState<TopLevelWindow>(handle);
      NotifyUnitDestroyed(owned->windowId, 0, handle);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(handle, message, wParam, lParam);
}

HWND Create(const CreateRequest& request) {
  std::unique_ptr<TopLevelWindow> window = NewState<TopLevelWindow>(request);
  if (window == nullptr) return nullptr;
  ClampStoredNumbers(kRows, window->properties);
  // The window owns its state from WM_NCCREATE on; these stay valid while it lives.
  const WindowProperties& properties = window->properties;

  const bool owned = request.parent != nullptr;
  const FrameStyle frame = FrameStyleOf(properties, owned);
  DWORD style = request.style | WS_CLIPCHILDREN | frame.style;
  switch (properties.StartPosition) {
    case kMinimised:
      style |= WS_MINIMIZE;
      break;
    case kMaximised:
      if ((style & WS_THICKFRAME) != 0) style |= WS_MAXIMIZE;
      break;
    default:
      break;
  }
  HWND owner = request.parent;
  if (owner == nullptr && (request.modal || properties.TaskbarButton == 0)) owner = hiddenOwner;

  const std::wstring className = properties.ClassName.empty() ? kDefaultClassName : WideFromGbk(properties.ClassName);
  if (!RegisterWindowClass(className.c_str(), Procedure)) return nullptr;
  HWND handle = CreateWindowExW(frame.extendedStyle, className.c_str(), WideFromGbk(properties.Title).c_str(), style,
                                request.left, request.top, request.width, request.height, owner, request.menu,
                                GetModuleHandleW(nullptr), &window);
  if (handle == nullptr) return nullptr;
  TopLevelWindow& state = *StateOf<TopLevelWindow>(handle);
  // The DPI is the window's own once it exists; it is laid out for that one.
  const DisplayScale scale = SystemScaleOf(handle);
  RecordScale(handle, scale);
  const RECT placed = StartRectangle(handle, request, properties.StartPosition, scale);
  state.laidOutSize = {placed.right - placed.left, placed.bottom - placed.top};
  // A minimised or maximised window has the system's size, not the stored one.
  RECT rectangle;
  GetWindowRect(handle, &rectangle);
  if ((style & (WS_MINIMIZE | WS_MAXIMIZE)) == 0 && !EqualRect(&rectangle, &placed))
    MoveWindow(handle, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, FALSE);

  ApplyStoredProperties(kRows, state);
  if (BindsEvent(request.windowId, kFilesDropped)) DragAcceptFiles(handle, TRUE);
  SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  state.creating = false;
  return handle;
}

// --- keys and the focus walk -------------------------------------------------------------

bool IsFocusCandidate(const LiveUnit& unit) {
  if (unit.listIndex == 0 || unit.record == nullptr || unit.record->IsMenuItem() || unit.window == nullptr) return false;
  if (!IsWindowVisible(unit.window) || !IsWindowEnabled(unit.window)) return false;
  // The flag that keeps picture buttons and labels from a shown page's focus does not keep
  // them from the walk: a picture button the description makes a tab stop is reached by Tab.
  if (unit.type != nullptr && (unit.type->stateFlags & kTypeNeverShown) != 0) return false;
  return (unit.record->flags & kUnitTabStop) != 0;
}

// The control unit holding `focus` (the control itself or a window inside it), or null.
const LiveUnit* UnitHolding(const std::vector<LiveUnit>& units, HWND focus) {
  for (const LiveUnit& unit : units) {
    if (unit.listIndex == 0 || unit.window == nullptr || focus == nullptr) continue;
    if (unit.window == focus || IsChild(unit.window, focus)) return &unit;
  }
  return nullptr;
}

// Candidates from the last unit of the list to the first, ordered by focus order with
// ties in that (creation) order.
void MoveFocus(const std::vector<LiveUnit>& units, const LiveUnit* focused, bool forward) {
  std::vector<const LiveUnit*> candidates;
  for (auto unit = units.rbegin(); unit != units.rend(); ++unit)
    if (IsFocusCandidate(*unit)) candidates.push_back(&*unit);
  if (candidates.empty()) return;
  std::stable_sort(candidates.begin(), candidates.end(), [](const LiveUnit* a, const LiveUnit* b) {
    return a->record->focusOrder < b->record->focusOrder;
  });
  const std::size_t count = candidates.size();
  std::size_t target = forward ? 0 : count - 1;
  auto current = std::find(candidates.begin(), candidates.end(), focused);
  if (focused != nullptr && current != candidates.end()) {
    const std::size_t at = static_cast<std::size_t>(current - candidates.begin());
    target = forward ? (at + 1) % count : (at + count - 1) % count;
  } else if (focused != nullptr) {
    // Not a candidate itself: go by the first candidate not above it in the list.
    auto notAbove = std::find_if(candidates.begin(), candidates.end(),
                                 [focused](const LiveUnit* unit) { return unit->listIndex <= focused->listIndex; });
    if (notAbove != candidates.end()) {
      const std::size_t at = static_cast<std::size_t>(notAbove - candidates.begin());
      target = forward ? at : (at + count - 1) % count;
    }
  }
  HWND next = candidates[target]->window;
  SetFocus(next);
  // As in a dialog: a box reached by the keyboard has its text selected, so typing replaces it.
  if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

// Enter presses the window's default button, which says so to the dialog-code query.
bool PressDefaultButton(const std::vector<LiveUnit>& units) {
  for (const LiveUnit& unit : units) {
    if (unit.listIndex == 0 || unit.window == nullptr || !IsWindowVisible(unit.window) || !IsWindowEnabled(unit.window))
      continue;
    if ((SendMessageW(unit.window, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
      SendMessageW(unit.window, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

void OpenHelp(const TopLevelWindow& window) {
  std::wstring file = WideFromGbk(window.properties.HelpFile);
  if (file.empty()) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    file = path;
    const std::size_t slash = file.find_last_of(L"\\/");
    file = file.substr(slash == std::wstring::npos ? 0 : slash + 1);
    const std::size_t dot = file.rfind(L'.');
    file = (dot == std::wstring::npos ? file : file.substr(0, dot)) + L".hlp";
  }
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  if (window.properties.HelpContext != 0)
    WinHelpW(window.window, file.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(window.properties.HelpContext));
  else
    WinHelpW(window.window, file.c_str(), HELP_CONTENTS, 0);
}

bool TakeKey(TopLevelWindow& window, WPARAM key) {
  const std::vector<LiveUnit> units = LiveUnitsOf(window.windowId);
  const LiveUnit* focused = UnitHolding(units, GetFocus());
  if (focused != nullptr && focused->type != nullptr && focused->type->interfaceRoutine != nullptr) {
    auto wantsKey = reinterpret_cast<WantsKeyRoutine>(focused->type->interfaceRoutine(kOperationWantsKey));
    if (wantsKey != nullptr && wantsKey(focused->window, key)) return false;
  }
  switch (key) {
    case VK_TAB:
      MoveFocus(units, focused, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
      return true;
    case VK_ESCAPE:
      if (window.properties.EscCloses != 1) return false;
      SendMessageW(window.window, WM_CLOSE, 0, 0);
      return true;
    case VK_RETURN:
      // A focused button takes Enter itself, as in a dialog.
      if (focused != nullptr && (SendMessageW(focused->window, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON) != 0) {
        SendMessageW(focused->window, BM_CLICK, 0, 0);
        return true;
      }
      if (window.properties.EnterMovesFocus == 1) {
        MoveFocus(units, focused, true);
        return true;
      }
      return PressDefaultButton(units);
    case VK_F1:
      if (window.properties.F1Help != 1) return false;
      OpenHelp(window);
      return true;
    default:
      return false;
  }
}

// The press still reaches the window; the posted caption press then moves it with the
// mouse. A press on a control drags only for a type that asks for it, and then the
// control does not see the press.
bool TakePress(TopLevelWindow& window, const MSG& message) {
  if (window.properties.ClientDrag != 1) return false;
  bool consumed = false;
  if (message.hwnd != window.window) {
    const std::vector<LiveUnit> units = LiveUnitsOf(window.windowId);
    const LiveUnit* unit = UnitHolding(units, message.hwnd);
    if (unit == nullptr || unit->type == nullptr || (unit->type->stateFlags & kTypeDragsWindow) == 0) return false;
    consumed = true;
  }
  const DWORD position = GetMessagePos();
  PostMessageW(window.window, WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(position));
  return consumed;
}

// Operation 9: the frame's loop hands every message for the window or its controls here
// before it is translated and dispatched.
bool PreTranslate(HWND live, MSG& message) {
  if (message.hwnd == nullptr || (message.message != WM_KEYDOWN && message.message != WM_LBUTTONDOWN)) return false;
  TopLevelWindow* window = StateOf<TopLevelWindow>(live);
  if (window == nullptr || GetAncestor(message.hwnd, GA_ROOT) != live) return false;
  if (message.message == WM_KEYDOWN) return TakeKey(*window, message.wParam);
  return TakePress(*window, message);
}

TypeRoutine Interface(int operation) {
  if (operation == kOperationPreTranslate) return reinterpret_cast<TypeRoutine>(&PreTranslate);
  return StandardInterface<kRows, Create>(operation);
}

}  // namespace

const TypeDescriptor kWindowType = {
    "\xB4\xB0\xBF\xDA",  // 窗口
    "Window", 0x800000D0, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(), Interface};

void SetHiddenOwnerWindow(HWND window) { hiddenOwner = window; }

int StoredStartPosition(ByteSpan windowBlock) {
  WindowProperties properties;
  DecodeStoredBlock(kStoredBlock, windowBlock, properties);
  return properties.StartPosition;
}

#endif  // JICHUAN_STORED_BLOCK_ONLY
