// The super button (SuperBtn): a system button drawn by its owner, with a caption, three
// pictures drawn through masks of their transparent colour, three colour pairs, three
// looks (flat, 3-D, XP), check-box behaviour, hover tracking with mouse-leave, a tooltip
// and sounds. Being a system button it takes the focus, is pressed by Space, and can be
// the window's default button.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>

#include <memory>

#include "app/events.h"
#include "app/fonts_and_colours.h"
#include "app/gdi_handles.h"
#include "app/loader.h"
#include "app/offscreen_paint.h"
#include "app/picture.h"
#include "app/private_messages.h"
#include "app/property_rows.h"
#include "app/sounds.h"
#include "app/system_libraries.h"
#include "app/unit_name.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

// The stored property block, filled and saved through kStoredFields. Colour fields that allow a
// default hold kDefaultColour for it; otherwise only their low 24 bits are used as the RGB value.
struct SuperBtnProperties {
  std::int32_t BtnStyle;
  std::int32_t CheckBox;
  std::int32_t Checked;
  std::int32_t AlignStyle;
  std::int32_t PressStyle;
  std::int32_t DrawBorder;
  std::int32_t DrawFocus;
  // Key colour for PicIn; kDefaultColour makes MakeImage take the picture's top-left pixel as the
  // key.
  std::uint32_t TransColorIn;
  std::uint32_t TransColorOut;
  std::int32_t DefaultColor;
  std::int32_t StandardSound;
  std::int32_t DefaultStyle;
  std::uint32_t FgColorOut;
  std::uint32_t BkColorOut;
  std::uint32_t FgColorIn;
  std::uint32_t BkColorIn;
  std::uint32_t FgColorFocus;
  std::uint32_t BkColorFocus;
  // Raw picture bytes given to DecodePicture by MakeImage; bytes that do not decode leave the slot
  // without a picture.
  std::vector<std::uint8_t> PicIn;
  std::vector<std::uint8_t> PicOut;
  std::vector<std::uint8_t> font;
  std::vector<std::uint8_t> OverSound;
  std::vector<std::uint8_t> ClickSound;
  // Narrow GBK-coded text, converted with WideFromGbk at each paint and when the window text is
  // set.
  std::string caption;
  std::string ToolTip;
  // This field and PicDisabled are tagged 2 in the table, the block version given to LayoutOf.
  std::uint32_t TransColorDisabled;
  std::vector<std::uint8_t> PicDisabled;
};
using P = SuperBtnProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("BtnStyle", &P::BtnStyle, 0),
    Stored("CheckBox", &P::CheckBox, 0),
    Stored("Checked", &P::Checked, 0),
    Stored("AlignStyle", &P::AlignStyle, 0),
    Stored("PressStyle", &P::PressStyle, 0),
    Stored("DrawBorder", &P::DrawBorder, 1),
    Stored("DrawFocus", &P::DrawFocus, 0),
    Stored("TransColorIn", &P::TransColorIn, kDefaultColour),
    Stored("TransColorOut", &P::TransColorOut, kDefaultColour),
    Stored("DefaultColor", &P::DefaultColor, 1),
    Stored("StandardSound", &P::StandardSound, 0),
    Stored("DefaultStyle", &P::DefaultStyle, 0),
    // With DefaultColor set (the default) the system's button colours are used and these
    // six are not looked at; an empty block stores text black and backgrounds default.
    Stored("FgColorOut", &P::FgColorOut, 0),
    Stored("BkColorOut", &P::BkColorOut, kDefaultColour),
    Stored("FgColorIn", &P::FgColorIn, 0),
    Stored("BkColorIn", &P::BkColorIn, kDefaultColour),
    Stored("FgColorFocus", &P::FgColorFocus, 0),
    Stored("BkColorFocus", &P::BkColorFocus, kDefaultColour),
    Stored("PicIn", &P::PicIn),
    Stored("PicOut", &P::PicOut),
    Stored("font", &P::font),
    Stored("OverSound", &P::OverSound),
    Stored("ClickSound", &P::ClickSound),
    Stored("caption", &P::caption, "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5"),  // 超级按钮
    Stored("ToolTip", &P::ToolTip),
    Stored("TransColorDisabled", &P::TransColorDisabled, kDefaultColour, 2),
    Stored("PicDisabled", &P::PicDisabled, {}, 2),
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(2, kStoredFields);

}  // namespace

// Built in both configurations, so the stored block is known even where the window code is left
// out.
extern const PropertyBlockType kSuperBtnStoredBlock = BlockTypeOf<kStoredBlock>(kSuperBtnTypeId, "SuperBtn");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

// Registered in Create as a superclass of the system BUTTON class.
constexpr wchar_t kClassName[] = L"SuperBtn";
// Filled in by RegisterSuperclass; every message the button does not fully handle is passed on to
// it.
WNDPROC systemProcedure = nullptr;
// Each button has one tool on its own tooltip window, identified by this id together with the
// button's handle.
constexpr UINT_PTR kToolId = 1;
// Passed as TTM_SETMAXTIPWIDTH, so longer tips wrap at 400 pixels instead of making one wide line.
constexpr int kToolTipWidth = 400;
// Given in units and turned into pixels through the window's DisplayScale before use.
constexpr int kImageMargin = 3;  // the image origin is (3, 3)
// Amount passed to LightenColour for the hovered face when the system colours are used.
constexpr int kHoverLightening = 32;
// Played for both hover and click when StandardSound is set, in place of OverSound and ClickSound.
constexpr char kStandardSoundResource[] = "wgkit2_IDR_WAVE1";

// Event codes passed to RaiseEvent: a click, and the two focus changes.
enum ButtonEvent : int { kClicked = 0, kGotFocus = -7, kLostFocus = -8 };
// Values of BtnStyle: only kThreeD turns off the flat flag, and kXp keeps it on and also sets xp.
enum Look : int { kFlat = 0, kThreeD = 1, kXp = 2 };
// Values of AlignStyle; PlacePicture treats kOverlapping, like any value it does not list, by
// leaving the picture at the margin.
enum AlignStyle : int { kPictureLeft = 0, kPictureAbove = 1, kPictureRight = 2, kOverlapping = 3 };
enum ImageSlotIndex : int { kNormalImage = 0, kHoverImage = 1, kDisabledImage = 2 };
enum ButtonSound : int { kHoverSound = 0, kClickSound = 1 };

// A picture with its mask: key-colour pixels are white in the mask and black in the
// picture, so AND mask then OR picture leaves the target showing through them.
struct ImageSlot {
  // A slot counts as empty when picture is null; ChooseImage and Draw test only this member.
  OwnedBitmap picture;
  OwnedBitmap mask;
  SIZE size = {0, 0};
};

// Per-window state, handed to the window by CreateChildWithState, found again by AdoptState in
// Procedure and freed at WM_NCDESTROY.
struct SuperButton : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.SuperBtn";
  // True except for the 3-D look; hover tracking and the hover face happen only while this is set.
  bool flat = true;
  bool xp = false;
  // Set by OnMouseMove and cleared by LeaveHover or ApplyBtnStyle, so it can be true only for the
  // flat and XP looks.
  bool mouseOver = false;
  // Starts from DefaultStyle in Create; the dialog manager can change it later through
  // BM_SETSTYLE.
  bool isDefault = false;
  // Fixed from the CheckBox property at creation; that row rebuilds the window when changed.
  bool checkBox = false;
  // Toggled between 0 and 1 by clicks; BM_SETCHECK stores whatever value it is given, and any
  // nonzero value counts as checked.
  int checkState = 0;
  // Shift in pixels of picture and caption while a push button is held down; set by
  // ApplyPressStyle at the window's scale.
  POINT pressedOffset = {1, 1};
  ImageSlot images[3];
  OwnedFont font;
  // Created on first use by ApplyToolTip and destroyed at WM_DESTROY.
  HWND toolTip = nullptr;
  bool toolAdded = false;
  // Stays true until Create has applied every stored property, so Repaint does not invalidate
  // during that pass.
  bool creating = true;
};

// --- pictures and masks --------------------------------------------------------------

// The key is the transparent colour, or the picture's top-left pixel for the default.
// The mask is taken from the picture as decoded, so the key colour is matched exactly,
// and then both are brought to the window's scale: the picture smoothly, the mask by
// nearest pixels so that it stays a clean outline.
ImageSlot MakeImage(const std::vector<std::uint8_t>& bytes, std::uint32_t transparentColour, DisplayScale scale) {
  ImageSlot image;
  OwnedBitmap picture(DecodePicture({bytes.data(), bytes.size()}));
  SIZE size = BitmapSize(picture.get());
  // An empty or undecodable picture returns an empty slot, and the button then draws no picture
  // from it.
  if (picture == nullptr || size.cx <= 0 || size.cy <= 0) return image;
  // A one-bit bitmap: blitting colour into it turns pixels equal to the source's background colour
  // white and the rest black.
  OwnedBitmap mask(CreateBitmap(size.cx, size.cy, 1, 1, nullptr));
  MemoryDc pictureDc;
  MemoryDc maskDc;
  // Any failure here also returns an empty slot, and the decoded picture is released with it.
  if (mask == nullptr || pictureDc.get() == nullptr || maskDc.get() == nullptr) return image;
  {
    Selection selectedPicture(pictureDc.get(), picture.get());
    Selection selectedMask(maskDc.get(), mask.get());
    // Example: with the default key and a top-left pixel of pure magenta, every magenta pixel
    // becomes transparent.
    const COLORREF key = transparentColour == kDefaultColour ? GetPixel(pictureDc.get(), 0, 0)
                                                             : static_cast<COLORREF>(transparentColour & 0xFFFFFF);
    SetBkColor(pictureDc.get(), key);
    // Builds the mask at the decoded size, before any scaling could blend the key colour into its
    // neighbours.
    BitBlt(maskDc.get(), 0, 0, size.cx, size.cy, pictureDc.get(), 0, 0, SRCCOPY);
  }
  if (!scale.IsUnscaled()) {
    // Example: a 16×16 picture at a scale where ToPixels doubles values becomes 32×32.
    const SIZE scaledSize = {scale.ToPixels(size.cx), scale.ToPixels(size.cy)};
    OwnedBitmap scaledPicture(ScalePicture(picture.get(), scaledSize.cx, scaledSize.cy));
    OwnedBitmap scaledMask(CreateBitmap(scaledSize.cx, scaledSize.cy, 1, 1, nullptr));
    // If either scaled bitmap cannot be made, the slot comes back empty instead of falling back to
    // the unscaled picture.
    if (scaledPicture == nullptr || scaledMask == nullptr) return image;
    {
      MemoryDc target;
      Selection selectedTarget(target.get(), scaledMask.get());
      Selection selectedMask(maskDc.get(), mask.get());
      // COLORONCOLOR copies pixels without blending, so the stretched mask keeps only pure white
      // and pure black.
      SetStretchBltMode(target.get(), COLORONCOLOR);
      StretchBlt(target.get(), 0, 0, scaledSize.cx, scaledSize.cy, maskDc.get(), 0, 0, size.cx, size.cy, SRCCOPY);
    }
    // The braces above end each Selection first, so neither bitmap is still selected into a DC
    // when it is replaced or handed on.
    picture = std::move(scaledPicture);
    mask = std::move(scaledMask);
    size = scaledSize;
  }
  {
    Selection selectedPicture(pictureDc.get(), picture.get());
    Selection selectedMask(maskDc.get(), mask.get());
    // With text black and background white, mask bits map to black and white when combined with
    // the colour picture.
    SetBkColor(pictureDc.get(), RGB(255, 255, 255));
    SetTextColor(pictureDc.get(), RGB(0, 0, 0));
    constexpr DWORD kAndNotSource = 0x00220326;
    // The raster operation named kAndNotSource keeps the picture only where the mask is black, so
    // key-colour pixels become black as DrawMasked needs.
    BitBlt(pictureDc.get(), 0, 0, size.cx, size.cy, maskDc.get(), 0, 0, kAndNotSource);
  }
  image.picture = std::move(picture);
  image.mask = std::move(mask);
  image.size = size;
  return image;
}

// Draws at (x, y) in two passes; the order matters, because the OR pass adds only where the AND
// pass cleared the target.
void DrawMasked(HDC dc, const ImageSlot& image, int x, int y) {
  MemoryDc source(dc);
  // A monochrome source is mapped through the target's text and background colours; these settings
  // stay on dc, so Draw sets the caption colour only afterwards.
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  {
    Selection selected(source.get(), image.mask.get());
    // AND with the mask: white key areas keep the face beneath, black areas are cleared to black.
    BitBlt(dc, x, y, image.size.cx, image.size.cy, source.get(), 0, 0, SRCAND);
  }
  Selection selected(source.get(), image.picture.get());
  // OR with the picture: its black key pixels change nothing, its other pixels fill the cleared
  // areas.
  BitBlt(dc, x, y, image.size.cx, image.size.cy, source.get(), 0, 0, SRCPAINT);
}

// The picture composed over white, then drawn embossed grey by the system, which keeps
// white pixels as they lie beneath (so the key-colour areas show the face).
void DrawGreyed(HDC dc, const ImageSlot& image, int x, int y) {
  OwnedBitmap composed(CreateCompatibleBitmap(dc, image.size.cx, image.size.cy));
  // If the bitmap cannot be made, no disabled picture is drawn at all.
  if (composed == nullptr) return;
  {
    MemoryDc target(dc);
    Selection selected(target.get(), composed.get());
    RECT whole = {0, 0, image.size.cx, image.size.cy};
    FillRect(target.get(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawMasked(target.get(), image, 0, 0);
  }
  // DSS_DISABLED draws the bitmap embossed, so a greyed picture needs no disabled picture from the
  // user.
  DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(composed.get()), 0, x, y, image.size.cx, image.size.cy,
             DST_BITMAP | DSS_DISABLED);
}

// --- drawing -------------------------------------------------------------------------

struct Colours {
  // Face colours for the mouse outside, hovered or pressed, and focused; the caption colours
  // follow the same three states.
  COLORREF faceOut, faceIn, faceFocus;
  COLORREF captionOut, captionIn, captionFocus;
};

Colours ColoursOf(const SuperButton& button) {
  const SuperBtnProperties& properties = button.properties;
  // Read at every paint, so system colour changes show at the next repaint without a property
  // being set.
  if (properties.DefaultColor != 0) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    // Only the hovered or pressed face differs: the system face lightened; all three caption
    // colours are the system button text.
    return {face, LightenColour(face, kHoverLightening), face, text, text, text};
  }
  // Faces go through ColourOrSystem with the button face as fallback; captions have no default, so
  // a zero colour gives black text.
  return {ColourOrSystem(properties.BkColorOut, COLOR_BTNFACE),
          ColourOrSystem(properties.BkColorIn, COLOR_BTNFACE),
          ColourOrSystem(properties.BkColorFocus, COLOR_BTNFACE),
          static_cast<COLORREF>(properties.FgColorOut & 0xFFFFFF),
          static_cast<COLORREF>(properties.FgColorIn & 0xFFFFFF),
          static_cast<COLORREF>(properties.FgColorFocus & 0xFFFFFF)};
}

void FillWith(HDC dc, const RECT& area, COLORREF colour) {
  // A brush per call, released when the function returns.
  OwnedBrush brush(CreateSolidBrush(colour));
  FillRect(dc, &area, brush.get());
}

void DrawLine(HDC dc, int fromX, int fromY, int toX, int toY, COLORREF colour) {
  OwnedPen pen(CreatePen(PS_SOLID, 1, colour));
  Selection selected(dc, pen.get());
  MoveToEx(dc, fromX, fromY, nullptr);
  LineTo(dc, toX, toY);
}

// One-pixel edge: top and left in one colour, bottom and right in the other.
// `width` rings of lines, from the edge in: a line of one unit at the window's scale.
void Draw3dRectangle(HDC dc, RECT area, COLORREF topLeft, COLORREF bottomRight, int width) {
  // Each ring draws one pixel inward from the last; e.g. with line equal to 2, two nested rings
  // make a two-pixel edge.
  for (int ring = 0; ring < width; ++ring, InflateRect(&area, -1, -1)) {
    // LineTo leaves out its end pixel, so each side stops where the next side begins.
    DrawLine(dc, area.left, area.bottom - 1, area.left, area.top, topLeft);
    DrawLine(dc, area.left, area.top, area.right - 1, area.top, topLeft);
    DrawLine(dc, area.right - 1, area.top, area.right - 1, area.bottom - 1, bottomRight);
    DrawLine(dc, area.right - 1, area.bottom - 1, area.left - 1, area.bottom - 1, bottomRight);
  }
}

// Never returns null: a missing hover picture falls back to the normal one and the reverse; with
// neither set, the empty normal slot comes back.
const ImageSlot* ChooseImage(const SuperButton& button, bool pressed, bool disabled) {
  const ImageSlot* normal = &button.images[kNormalImage];
  const ImageSlot* hover = &button.images[kHoverImage];
  if (hover->picture == nullptr) hover = normal;
  if (normal->picture == nullptr) normal = hover;
  // A missing disabled picture yields the hover-or-normal fallback, which Draw then greys.
  if (disabled)
    return button.images[kDisabledImage].picture != nullptr ? &button.images[kDisabledImage] : hover;
  // Check boxes ignore hover for the picture: only held or checked shows the hover picture.
  if (button.checkBox) return pressed ? hover : normal;
  return pressed || button.mouseOver ? hover : normal;
}

// Where the picture goes, and what it leaves of the caption rectangle.
POINT PlacePicture(const SuperButton& button, const ImageSlot& image, const RECT& item, RECT& caption,
                   bool hasCaption) {
  // Margins scale with the window, so the picture keeps its place relative to the caption at any
  // DPI.
  const int margin = ScaleOf(button.window).ToPixels(kImageMargin);
  POINT at = {item.left + margin, item.top + margin};
  // Example: a 100-pixel-wide item and a 32-pixel picture give centredX = item.left + 34.
  const int centredX = item.left + (item.right - item.left - image.size.cx) / 2;
  const int centredY = item.top + (item.bottom - item.top - image.size.cy) / 2;
  switch (button.properties.AlignStyle) {
    // Example: item.left 0, margin 3 and a 32-pixel picture give at.x 3 and caption.left 38,
    // leaving a margin on both sides of the picture.
    case kPictureLeft:
      at.x = hasCaption ? item.left + margin : centredX;
      if (hasCaption) caption.left = at.x + image.size.cx + margin;
      at.y = centredY;
      break;
    case kPictureAbove:
      at.x = centredX;
      at.y = hasCaption ? margin : centredY;
      // The caption starts just below the picture, with no margin between them.
      if (hasCaption) caption.top = at.y + image.size.cy;
      break;
    case kPictureRight: {
      RECT client;
      // Placement here uses the client rectangle's right edge, not the item's.
      GetClientRect(button.window, &client);
      if (hasCaption) {
        at.x = client.right - margin - image.size.cx;
        caption.right = at.x;
        at.y = centredY;
      } else {
        at.x = centredX;
      }
      break;
    }
    default:
      // The caption rectangle is left whole, so the caption is drawn centred over the picture.
      break;  // overlapping: the picture stays at the image origin
  }
  return at;
}

void Draw(SuperButton& button, const DRAWITEMSTRUCT& item) {
  // Everything is drawn on an offscreen canvas, which is why WM_ERASEBKGND and WM_CTLCOLORBTN
  // erase nothing.
  OffscreenCanvas canvas(item.hDC, item.rcItem);
  HDC dc = canvas.dc();
  const Colours colours = ColoursOf(button);
  // A checked check box is drawn pressed even while the mouse button is up.
  const bool pressed = (item.itemState & ODS_SELECTED) != 0 || (button.checkBox && button.checkState != 0);
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  RECT area = item.rcItem;
  SetBkMode(dc, TRANSPARENT);
  const DisplayScale scale = ScaleOf(button.window);
  const int line = scale.ToPixels(1);

  // The 3-D look gets a black outer frame when it has the focus or is the default button, and
  // everything else moves inward by one line.
  if (!button.flat && (focused || button.isDefault)) {
    Draw3dRectangle(dc, area, RGB(0, 0, 0), RGB(0, 0, 0), line);
    InflateRect(&area, -line, -line);
  }

  // Face.
  if (button.mouseOver || pressed) {
    // XP draws a rounded black outline filled with the hovered face; the corners outside it keep
    // what was on the canvas.
    if (button.xp) {
      OwnedBrush brush(CreateSolidBrush(colours.faceIn));
      Selection selectedBrush(dc, brush.get());
      Selection selectedPen(dc, GetStockObject(BLACK_PEN));
      RoundRect(dc, area.left, area.top, area.right, area.bottom, 8, 8);
    } else {
      FillWith(dc, area, colours.faceIn);
    }
  } else {
    // The focus face applies only while neither hovered nor pressed.
    FillWith(dc, area, focused ? colours.faceFocus : colours.faceOut);
  }

  // Edge.
  if (!button.flat) {
    // Pressed 3-D buttons get a single shadow ring; raised ones get two rings, light outside and a
    // dark shadow, a softer pair inside.
    if (pressed) {
      OwnedBrush shadow(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
      Draw3dRectangle(dc, area, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW), line);
    } else {
      RECT inner = area;
      InflateRect(&inner, -line, -line);
      Draw3dRectangle(dc, area, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW), line);
      Draw3dRectangle(dc, inner, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW), line);
    }
  } else if (!button.xp && button.properties.DrawBorder != 0 && (pressed || button.mouseOver)) {
    if (pressed)
      Draw3dRectangle(dc, area, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT), line);
    else
      Draw3dRectangle(dc, area, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW), line);
  }

  const std::wstring caption = WideFromGbk(button.properties.caption);
  RECT captionArea = area;
  const ImageSlot* image = ChooseImage(button, pressed, disabled);
  if (image != nullptr && image->picture != nullptr) {
    // PlacePicture narrows captionArea to the part the picture leaves free.
    POINT at = PlacePicture(button, *image, area, captionArea, !caption.empty());
    // Checked check boxes are drawn pressed but not shifted, so their picture stays still when
    // toggled.
    if (pressed && !button.checkBox) {
      at.x += button.pressedOffset.x;
      at.y += button.pressedOffset.y;
    }
    // Greying applies only when the fallback picture is being used for the disabled state; a
    // supplied disabled picture is drawn as it is.
    if (disabled && button.images[kDisabledImage].picture == nullptr)
      DrawGreyed(dc, *image, at.x, at.y);
    else
      DrawMasked(dc, *image, at.x, at.y);
  }

  if (!caption.empty()) {
    if (pressed && !button.checkBox) OffsetRect(&captionArea, button.pressedOffset.x, button.pressedOffset.y);
    Selection selectedFont(dc, FontOrDefault(button.font, scale));
    constexpr UINT kFlags = DT_WORDBREAK | DT_CENTER;
    // Measured word-wrapped, then centred in the caption rectangle.
    RECT measured = captionArea;
    // DT_CALCRECT keeps the left and top and sets the right and bottom to the wrapped text's
    // extent without drawing.
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, kFlags | DT_CALCRECT);
    const int spareWidth = (captionArea.right - captionArea.left) - (measured.right - measured.left);
    const int spareHeight = (captionArea.bottom - captionArea.top) - (measured.bottom - measured.top);
    // Example: a 62-pixel caption area starting at 38 and text 40 wide give 22 spare, so the text
    // starts at 49; vertical centring is done the same way because DT_VCENTER does not apply to
    // several lines.
    OffsetRect(&measured, captionArea.left + spareWidth / 2 - measured.left, captionArea.top + spareHeight / 2 - measured.top);
    if (disabled) {
      RECT lit = measured;
      // A highlight copy one pixel down and right, under the shadow-coloured text drawn below,
      // gives the embossed disabled caption.
      OffsetRect(&lit, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &lit, kFlags);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
      SetTextColor(dc, button.mouseOver || pressed ? colours.captionIn
                       : focused                    ? colours.captionFocus
                                                    : colours.captionOut);
    }
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, kFlags);
  }

  // The 3-D look always shows the focus rectangle; flat and XP only with DrawFocus. It is inset
  // from the full item, not from the framed area.
  if (focused && (!button.flat || button.properties.DrawFocus != 0)) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

// --- hover, sounds, tooltip ------------------------------------------------------------

void Repaint(SuperButton& button) {
  // No erase is asked for, because Draw paints the whole item itself.
  if (!button.creating) InvalidateRect(button.window, nullptr, FALSE);
}

void PlayButtonSound(const SuperButton& button, int sound) {
  // StandardSound plays the same resource for hover and click.
  if (button.properties.StandardSound != 0) {
    // SND_NOSTOP leaves a sound already playing alone instead of cutting it off.
    PlaySoundResource(kStandardSoundResource, SND_NOSTOP);
    return;
  }
  const std::vector<std::uint8_t>& bytes = sound == kHoverSound ? button.properties.OverSound : button.properties.ClickSound;
  // The button's address goes with the bytes; the same address is given to StopSoundOf at
  // WM_DESTROY.
  PlaySoundBytes(bytes, SND_NOSTOP, &button);
}

void LeaveHover(SuperButton& button) {
  // Only the flat looks track hover, so a 3-D button has nothing to undo.
  if (button.flat && button.mouseOver) {
    button.mouseOver = false;
    Repaint(button);
  }
}

void OnMouseMove(SuperButton& button, WPARAM keys, LPARAM position) {
  // A drag that enters with the left button already down does not light the button, and 3-D
  // buttons never track hover.
  if (((keys & MK_LBUTTON) != 0 && !button.mouseOver) || !button.flat) return;
  // The coordinates are read as signed shorts, because positions left of or above a monitor's
  // origin are negative.
  POINT screen = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  ClientToScreen(button.window, &screen);
  // Another window covering the point, even one in front of the button, ends the hover.
  if (WindowFromPoint(screen) != button.window) {
    LeaveHover(button);
    return;
  }
  // Only the first move inside does the work below, so the hover sound plays once per entry.
  if (button.mouseOver) return;
  button.mouseOver = true;
  Repaint(button);
  PlayButtonSound(button, kHoverSound);
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = button.window;
  // TME_LEAVE is one-shot, so it is asked for again each time hover begins; WM_MOUSELEAVE then
  // clears the hover.
  TrackMouseEvent(&track);
}

void RelayToToolTip(const SuperButton& button, UINT message, WPARAM wParam, LPARAM lParam) {
  if (button.toolTip == nullptr) return;
  // The tooltip needs the full message with time and cursor position to decide when to show and
  // hide.
  MSG relayed = {button.window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
  GetCursorPos(&relayed.pt);
  SendMessageW(button.toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

// The tool covers the whole client area, identified by kToolId; text is only borrowed and must
// stay alive until the message using it returns.
TTTOOLINFOW ToolOf(const SuperButton& button, wchar_t* text) {
  TTTOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by every version of the control
  tool.hwnd = button.window;
  tool.uId = kToolId;
  GetClientRect(button.window, &tool.rect);
  tool.lpszText = text;
  return tool;
}

void ApplyToolTip(SuperButton& button, const PropertyValue&) {
  std::wstring text = WideFromGbk(button.properties.ToolTip);
  // An empty tip removes the tool but keeps the tooltip window for later use.
  if (text.empty()) {
    if (button.toolAdded) {
      TTTOOLINFOW tool = ToolOf(button, nullptr);
      SendMessageW(button.toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      button.toolAdded = false;
    }
    return;
  }
  if (button.toolTip == nullptr) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
    // InitCommonControlsEx is looked up at run time once and kept; if it cannot be found, the
    // tooltip is still attempted.
    static const auto initialise = SystemFunction<decltype(InitCommonControlsEx)>(kInitialiseCommonControls);
    if (initialise != nullptr) initialise(&classes);
    // TTS_ALWAYSTIP shows tips even when the button's window is not active; the button owns the
    // popup.
    button.toolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, button.window, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    // If the tooltip window cannot be made, no tip is shown and the next change of ToolTip tries
    // again.
    if (button.toolTip == nullptr) return;
    SendMessageW(button.toolTip, TTM_ACTIVATE, TRUE, 0);
    SendMessageW(button.toolTip, TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
  }
  TTTOOLINFOW tool = ToolOf(button, &text[0]);
  // The tool is added once; later calls only update the text.
  if (!button.toolAdded) button.toolAdded = SendMessageW(button.toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
  SendMessageW(button.toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(button.toolTip, TTM_ACTIVATE, TRUE, 0);
}

void OnClicked(SuperButton& button) {
  // The sound comes first, then the check toggle, so an event handler reading BM_GETCHECK already
  // sees the new state.
  PlayButtonSound(button, kClickSound);
  if (button.checkBox) {
    button.checkState = button.checkState != 0 ? 0 : 1;
    Repaint(button);
  }
  RaiseEvent(button.windowId, button.unitId, kClicked);
}

void RemakeAtScale(SuperButton& button);

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until the state is attached, AdoptState returns null; refusing WM_NCCREATE then aborts the
  // creation.
  SuperButton* button = AdoptState<SuperButton>(window, message, lParam);
  if (button == nullptr)
    return message == WM_NCCREATE ? FALSE : CallWindowProcW(systemProcedure, window, message, wParam, lParam);
  // Every mouse message reaches the tooltip before being handled here.
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) RelayToToolTip(*button, message, wParam, lParam);
  // A button with a caption is named by it; one whose face is a picture, by its description.
  LRESULT answer = 0;
  if (button->properties.caption.empty() &&
      AnswerUnitName(button->windowId, button->unitId, message, wParam, lParam, &answer))
    return answer;
  switch (message) {
    // Messages reflected by the parent arrive here offset by kReflectedMessageBase.
    case kReflectedMessageBase + WM_DRAWITEM:
      Draw(*button, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case kReflectedMessageBase + WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnClicked(*button);
      return 0;
    case kReflectedMessageBase + WM_CTLCOLORBTN:
      // A null brush keeps the system button from painting over the owner-drawn face.
      return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));  // the face is never erased
    case WM_ERASEBKGND:
      // Skipping the erase avoids flicker; Draw fills the whole item itself.
      return 1;
    case WM_MOUSEMOVE:
      OnMouseMove(*button, wParam, lParam);
      // Passed on after hover tracking, so the system button still does its own press and capture
      // handling.
      break;
    case WM_MOUSELEAVE:
    // Mode cancellation, such as a menu or capture being taken away, ends hover like leaving the
    // window does.
    case WM_CANCELMODE:
      LeaveHover(*button);
      break;
    case kReflectedMessageBase + WM_ACTIVATE:
      // Hover ends when the parent window is deactivated.
      if (LOWORD(wParam) == WA_INACTIVE) LeaveHover(*button);
      return 0;
    // A focus handler may destroy the window, and the state with it: the button is done
    // with both before the event is raised.
    case WM_SETFOCUS: {
      // The ids are copied before the system call, so RaiseEvent never reads state that a handler
      // may already have freed.
      const std::uint32_t windowId = button->windowId;
      const std::uint32_t unitId = button->unitId;
      const LRESULT answer = CallWindowProcW(systemProcedure, window, message, wParam, lParam);
      RaiseEvent(windowId, unitId, kGotFocus);
      return answer;
    }
    case WM_KILLFOCUS: {
      const std::uint32_t windowId = button->windowId;
      const std::uint32_t unitId = button->unitId;
      // Hover is cleared while the state is still certain to exist.
      LeaveHover(*button);
      const LRESULT answer = CallWindowProcW(systemProcedure, window, message, wParam, lParam);
      RaiseEvent(windowId, unitId, kLostFocus);
      return answer;
    }
    case kScaleChangedMessage:
      RemakeAtScale(*button);
      return 0;
    case WM_ENABLE:
      // Disabling a focused button moves the focus to the next tab item, or to the parent when
      // there is none, so keyboard input is not lost.
      if (!wParam) {
        LeaveHover(*button);
        // Moving the focus raises the lost-focus event, whose handler may destroy the window.
        const LRESULT answer = CallWindowProcW(systemProcedure, window, message, wParam, lParam);
        if (GetFocus() == window) {
          HWND parent = GetParent(window);
          HWND next = GetNextDlgTabItem(parent, window, FALSE);
          SetFocus(next != nullptr && next != window ? next : parent);
        }
        return answer;
      }
      break;
    case WM_GETDLGCODE:
      // The dialog manager treats the button as a push button, default or not, so Enter and the
      // default frame work.
      return DLGC_BUTTON | (button->isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE: {
      // The button stays owner-drawn; only whether it is the default button changes.
      button->isDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      // The system button keeps BS_OWNERDRAW whatever type the dialog manager asks for.
      const WPARAM ownerDrawn = (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
      CallWindowProcW(systemProcedure, window, message, ownerDrawn, lParam);
      Repaint(*button);
      return 0;
    }
    case BM_GETCHECK:
      // The system button is owner-drawn, not a check box, so the check state is answered from
      // this object.
      return button->checkState;
    case BM_SETCHECK:
      button->checkState = static_cast<int>(wParam);
      Repaint(*button);
      return 0;
    case WM_DESTROY:
      // The tooltip is a popup owned by the button, so it is destroyed explicitly here.
      if (button->toolTip != nullptr) DestroyWindow(button->toolTip);
      button->toolTip = nullptr;
      StopSoundOf(button);
      break;
    case WM_NCDESTROY: {
      // The state is freed when owned goes out of scope, after the destruction notice; the system
      // procedure then runs without it.
      std::unique_ptr<SuperButton> owned = DetachState<SuperButton>(window);
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(systemProcedure, window, message, wParam, lParam);
}

// --- properties --------------------------------------------------------------------

void ApplyBtnStyle(SuperButton& button, const PropertyValue&) {
  // 0 gives flat, 1 gives 3-D, 2 gives flat with the XP face.
  button.flat = button.properties.BtnStyle != kThreeD;
  button.xp = button.properties.BtnStyle == kXp;
  // A 3-D button would never receive the leave that clears the hover, so the flag is reset here.
  if (!button.flat) button.mouseOver = false;
  Repaint(button);
}

void ApplyChecked(SuperButton& button, const PropertyValue&) {
  // Any nonzero Checked becomes 1.
  button.checkState = button.properties.Checked != 0 ? 1 : 0;
  Repaint(button);
}

void ApplyPressStyle(SuperButton& button, const PropertyValue&) {
  const DisplayScale scale = ScaleOf(button.window);
  // PressStyle 0 shifts one unit right and down, 1 two units straight down, both at the window's
  // scale.
  button.pressedOffset = button.properties.PressStyle == 0 ? POINT{scale.ToPixels(1), scale.ToPixels(1)}
                                                           : POINT{0, scale.ToPixels(2)};
  Repaint(button);
}

// Draw reads these properties directly, so a repaint is all that is needed.
void ApplyLook(SuperButton& button, const PropertyValue&) { Repaint(button); }

void ApplyColour(SuperButton& button, const PropertyValue&) {
  // With DefaultColor set, these colours are not used, so there is nothing to redraw.
  if (button.properties.DefaultColor == 0) Repaint(button);
}

void ApplyNormalImage(SuperButton& button, const PropertyValue&) {
  // PicOut fills the normal slot; PicIn, below, fills the hover slot.
  button.images[kNormalImage] = MakeImage(button.properties.PicOut, button.properties.TransColorOut, ScaleOf(button.window));
  Repaint(button);
}
void ApplyHoverImage(SuperButton& button, const PropertyValue&) {
  button.images[kHoverImage] = MakeImage(button.properties.PicIn, button.properties.TransColorIn, ScaleOf(button.window));
  Repaint(button);
}
void ApplyDisabledImage(SuperButton& button, const PropertyValue&) {
  button.images[kDisabledImage] = MakeImage(button.properties.PicDisabled, button.properties.TransColorDisabled, ScaleOf(button.window));
  Repaint(button);
}

void ApplyFont(SuperButton& button, const PropertyValue&) {
  // The font is rebuilt at the window's scale from the stored description.
  button.font = FontFromDescription(button.properties.font, ScaleOf(button.window));
  Repaint(button);
}

// Pictures, font and press offset at the window's new scale.
void RemakeAtScale(SuperButton& button) {
  // Every value measured in pixels is rebuilt, each repainting after its own change.
  ApplyNormalImage(button, {});
  ApplyHoverImage(button, {});
  ApplyDisabledImage(button, {});
  ApplyFont(button, {});
  ApplyPressStyle(button, {});
}

void ApplyCaption(SuperButton& button, const PropertyValue&) {
  // The window text follows the caption; Draw still reads the property, not the window text.
  SetWindowTextW(button.window, WideFromGbk(button.properties.caption).c_str());
  Repaint(button);
}

// Rows in property order; the last flag marks properties that rebuild the window, and rows without
// an apply step are read when needed, as the sound fields are at play time.
constexpr PropertyRow<SuperButton> kRows[] = {
    // 8 BtnStyle: 0 flat, 1 3-D, 2 XP
    {Describe("BtnStyle", kKindChoice), Range(0, 2), Field(&P::BtnStyle), nullptr, ApplyBtnStyle, false},
    // 9 CheckBox: the system button type, so the button is made anew
    {Describe("CheckBox", kKindBoolean), kNoClamp, Field(&P::CheckBox), nullptr, nullptr, true},
    // 10 Checked: with CheckBox
    {Describe("Checked", kKindBoolean), kNoClamp, Field(&P::Checked), nullptr, ApplyChecked, false},
    // 11 AlignStyle: picture left, above, right, overlapping
    {Describe("AlignStyle", kKindChoice), Range(0, 3), Field(&P::AlignStyle), nullptr, ApplyLook, false},
    // 12 PressStyle: 0 one pixel right and down, 1 two pixels down
    {Describe("PressStyle", kKindChoice), Range(0, 1), Field(&P::PressStyle), nullptr, ApplyPressStyle, false},
    // 13 DrawBorder: flat and XP looks
    {Describe("DrawBorder", kKindBoolean), kNoClamp, Field(&P::DrawBorder), nullptr, ApplyLook, false},
    // 14 DrawFocus: flat and XP looks
    {Describe("DrawFocus", kKindBoolean), kNoClamp, Field(&P::DrawFocus), nullptr, ApplyLook, false},
    // 15 PicOut: the mouse outside
    {Describe("PicOut", kKindPicture), kNoClamp, Field(&P::PicOut), nullptr, ApplyNormalImage, false},
    // 16 TransColorOut:
    {Describe("TransColorOut", kKindColourOrDefault), kNoClamp, Field(&P::TransColorOut), nullptr,
     ApplyNormalImage, false},
    // 17 PicIn: hovered or pressed
    {Describe("PicIn", kKindPicture), kNoClamp, Field(&P::PicIn), nullptr, ApplyHoverImage, false},
    // 18 TransColorIn:
    {Describe("TransColorIn", kKindColourOrDefault), kNoClamp, Field(&P::TransColorIn), nullptr, ApplyHoverImage,
     false},
    // 19 PicDisabled: none means a greyed picture
    {Describe("PicDisabled", kKindPicture), kNoClamp, Field(&P::PicDisabled), nullptr, ApplyDisabledImage, false},
    // 20 TransColorDisabled:
    {Describe("TransColorDisabled", kKindColourOrDefault), kNoClamp, Field(&P::TransColorDisabled), nullptr,
     ApplyDisabledImage, false},
    // 21 font
    {Describe("font", kKindFont), kNoClamp, Field(&P::font), nullptr, ApplyFont, false},
    // 22 caption
    {Describe("caption", kKindText), kNoClamp, Field(&P::caption), nullptr, ApplyCaption, false},
    // 23 DefaultColor: the system's button colours at every paint
    {Describe("DefaultColor", kKindBoolean), kNoClamp, Field(&P::DefaultColor), nullptr, ApplyLook, false},
    // 24 FgColorOut
    {Describe("FgColorOut", kKindColour), kNoClamp, Field(&P::FgColorOut), nullptr, ApplyColour, false},
    // 25 BkColorOut: 0xFF000000 is the button face
    {Describe("BkColorOut", kKindColourOrDefault), kNoClamp, Field(&P::BkColorOut), nullptr, ApplyColour, false},
    // 26 FgColorIn
    {Describe("FgColorIn", kKindColour), kNoClamp, Field(&P::FgColorIn), nullptr, ApplyColour, false},
    // 27 BkColorIn
    {Describe("BkColorIn", kKindColourOrDefault), kNoClamp, Field(&P::BkColorIn), nullptr, ApplyColour, false},
    // 28 FgColorFocus
    {Describe("FgColorFocus", kKindColour), kNoClamp, Field(&P::FgColorFocus), nullptr, ApplyColour, false},
    // 29 BkColorFocus
    {Describe("BkColorFocus", kKindColourOrDefault), kNoClamp, Field(&P::BkColorFocus), nullptr, ApplyColour, false},
    // 30 StandardSound: the program's own click sound for hover and click
    {Describe("StandardSound", kKindBoolean), kNoClamp, Field(&P::StandardSound), nullptr, nullptr, false},
    // 31 OverSound: a WAV file image
    {Describe("OverSound", kKindSound), kNoClamp, Field(&P::OverSound), nullptr, nullptr, false},
    // 32 ClickSound: a WAV file image
    {Describe("ClickSound", kKindSound), kNoClamp, Field(&P::ClickSound), nullptr, nullptr, false},
    // 33 ToolTip: empty removes the tool
    {Describe("ToolTip", kKindText), kNoClamp, Field(&P::ToolTip), nullptr, ApplyToolTip, false},
    // 34 DefaultStyle: 1 the window's
    {Describe("DefaultStyle", kKindChoice), Range(0, 1), Field(&P::DefaultStyle), nullptr, nullptr, true},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

// Makes the state, clamps stored numbers to their ranges, creates the window with the chosen
// button type, switches it to owner-drawn, and only then applies the stored properties.
HWND Create(const CreateRequest& request) {
  std::unique_ptr<SuperButton> button = NewState<SuperButton>(request);
  if (button == nullptr) return nullptr;
  // Clamping comes first, so BtnStyle, AlignStyle and the other choices are inside their ranges
  // before any of them is used.
  ClampStoredNumbers(kRows, button->properties);
  const SuperBtnProperties& properties = button->properties;
  // CheckBox takes precedence over DefaultStyle; a check box is never the default button.
  const DWORD requestedType = properties.CheckBox != 0       ? BS_CHECKBOX
                              : properties.DefaultStyle == 1 ? BS_DEFPUSHBUTTON
                                                             : BS_PUSHBUTTON;
  // The requested type is remembered; the system button itself is drawn by its owner.
  button->checkBox = requestedType == BS_CHECKBOX;
  button->isDefault = requestedType == BS_DEFPUSHBUTTON;
  // Fails creation if the superclass cannot be registered, since systemProcedure would be unset.
  if (!RegisterSuperclass(kClassName, L"BUTTON", Procedure, systemProcedure)) return nullptr;
  const std::wstring caption = WideFromGbk(properties.caption);
  HWND window = CreateChildWithState(std::move(button), kClassName, caption.c_str(), request, 0,
                                     WS_CHILD | WS_CLIPSIBLINGS | request.style | requestedType);
  SuperButton* state = StateOf<SuperButton>(window);
  // CreateChildWithState took ownership of the state, so a null here means the window was not
  // made.
  if (state == nullptr) return nullptr;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  // Applied with creating still true, so none of the apply steps invalidates the half-made window.
  ApplyStoredProperties(kRows, *state);
  state->creating = false;
  return window;
}

}  // namespace

// The display name is the same text as the caption's default.
const TypeDescriptor kSuperBtnType = {
    "\xB3\xAC\xBC\xB6\xB0\xB4\xC5\xA5",  // 超级按钮
    "SuperBtn", 0x00000840, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(),
    StandardInterface<kRows, Create>};

#endif  // JICHUAN_STORED_BLOCK_ONLY
