#pragma once
// What the window type and the control types share: owned GDI handles, off-screen
// painting, the shared font rule, a control's state kept with its window, and the
// property tables through which stored blocks and run-time writes reach a control.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/display_scale.h"
#include "app/type_interface.h"
#include "base/byte_reader.h"
#include "description/description.h"
#include "description/property_blocks.h"

// --- owned GDI handles -----------------------------------------------------------

struct GdiObjectDeleter {
  void operator()(void* object) const {
    if (object != nullptr) DeleteObject(static_cast<HGDIOBJ>(object));
  }
};
template <typename Handle>
using OwnedGdi = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;
using OwnedBitmap = OwnedGdi<HBITMAP>;
using OwnedFont = OwnedGdi<HFONT>;
using OwnedBrush = OwnedGdi<HBRUSH>;
using OwnedPen = OwnedGdi<HPEN>;
using OwnedRegion = OwnedGdi<HRGN>;

struct IconDeleter {
  void operator()(HICON icon) const {
    if (icon != nullptr) DestroyIcon(icon);
  }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A memory device context compatible with `like` (the screen when null).
class MemoryDc {
 public:
  explicit MemoryDc(HDC like = nullptr) : dc_(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a device context for the length of a scope.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~Selection() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Drawing that lands on `target` in one copy: callers draw on dc() in the target's own
// coordinates, and the area is copied over when the canvas goes.
class OffscreenCanvas {
 public:
  OffscreenCanvas(HDC target, const RECT& area);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;
  // Null when no off-screen bitmap could be had: callers then draw on the target itself.
  HDC dc() const { return bitmap_ != nullptr ? memory_.get() : target_; }

 private:
  HDC target_;
  RECT area_;
  MemoryDc memory_;
  OwnedBitmap bitmap_;
  HGDIOBJ previousBitmap_ = nullptr;
};

// A whole WM_PAINT drawn off-screen over the client area; nothing is erased first.
class OffscreenPaint {
 public:
  explicit OffscreenPaint(HWND window);
  ~OffscreenPaint();
  OffscreenPaint(const OffscreenPaint&) = delete;
  OffscreenPaint& operator=(const OffscreenPaint&) = delete;
  HDC dc() const { return canvas_->dc(); }
  const RECT& client() const { return client_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  RECT client_;
  std::unique_ptr<OffscreenCanvas> canvas_;
};

// Makes `region` the window's shape (null: rectangular). The system owns a region only
// once it has taken it; one it refuses is deleted here. False when refused.
bool GiveWindowRegion(HWND window, OwnedRegion region);

// Width and height of a bitmap; 0, 0 for none.
SIZE BitmapSize(HBITMAP bitmap);

// --- fonts and colours -------------------------------------------------------------

// The shared font rule: a 60-byte description becomes a font with the default character
// set, output and clip precision 0, proof quality and pitch and family 0, its height and
// width scaled from units to the window's pixels. Null for no description, one of
// another length, or a font the system cannot make.
OwnedFont FontFromDescription(const std::vector<std::uint8_t>& description, DisplayScale scale);
// The font to select: the control's own, else the default GUI font at the scale.
HFONT FontOrDefault(const OwnedFont& font, DisplayScale scale);

// 0xFF000000 stands for the system colour of its place.
COLORREF ColourOrSystem(std::uint32_t colour, int systemColourIndex);
// Adds the same amount to red, green and blue, no more than keeps each within 0..255;
// amounts outside -255..255 leave the colour as it is.
COLORREF LightenColour(COLORREF colour, int amount);

// --- borders and colour requests of the system controls ----------------------------

// Border styles of the edit box and the list box: 0 none, 1 sunken, 2 raised,
// 3 shallow sunken, 4 frame, 5 single line.
void ApplyBorderStyle(HWND window, int border);

// The answer to a control-colour request: text and background colour and a solid brush
// of the background, re-created when the colour changes.
class ColourRequestAnswer {
 public:
  HBRUSH Answer(HDC dc, std::uint32_t textColour, std::uint32_t backColour);

 private:
  OwnedBrush brush_;
  COLORREF brushColour_ = 0;
};

// --- sounds -------------------------------------------------------------------------

// Plays a WAV file image asynchronously (PlaySound from memory, plus `flags`). The
// system reads the bytes while it plays, so the player keeps its own copy until the
// next sound has started; `owner` marks whose sound it is. False when nothing started.
bool PlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner);
// Plays a WAV resource of the program asynchronously (plus `flags`).
bool PlaySoundResource(const char* name, DWORD flags);
// Stops the sound playing from memory when `owner` started it.
void StopSoundOf(const void* owner);

// The player behind the three routines above: the system's by default; a test puts one
// in that logs what would be heard. SetSoundPlayer answers the one it replaces.
struct SoundPlayer {
  bool (*playBytes)(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner);
  bool (*playResource)(const char* name, DWORD flags);
  void (*stopOf)(const void* owner);
};
const SoundPlayer& SetSoundPlayer(const SoundPlayer& player);

// --- the window type's and the controls' own state ---------------------------------

// Messages the window type hands back to the control that caused them (WM_COMMAND,
// WM_DRAWITEM, WM_CTLCOLOR..., WM_NOTIFY), at this offset, so a control handles its own
// notifications.
constexpr UINT kReflectedMessageBase = WM_USER + 0x1C00;

// A type's state lives with its window under the type's own property name, so the
// window of another type never yields it.
template <typename State>
State* StateOf(HWND window) {
  return window != nullptr ? static_cast<State*>(GetPropW(window, State::kStateName)) : nullptr;
}
template <typename State>
std::unique_ptr<State> DetachState(HWND window) {
  return std::unique_ptr<State>(static_cast<State*>(RemovePropW(window, State::kStateName)));
}

// Registers the window class of a type (the window type's or a control's) on first use:
// the redraw and double-click class styles, the arrow cursor, no background brush and no
// icon. A class of that name with another procedure is not ours and cannot serve.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure);

// Registers `name` on first use as a superclass of the system class `systemName`: the
// system's class record under its own name and procedure, so a control of the system's
// kind has its state from WM_NCCREATE on. `systemProcedure` receives the system's
// procedure, to which the procedure hands on what it does not handle.
bool RegisterSuperclass(const wchar_t* name, const wchar_t* systemName, WNDPROC procedure, WNDPROC& systemProcedure);

// What the state of every type holds: its window, its unit and its properties decoded
// through the stored layout the type owns. A type's state record adds its own fields.
template <const auto& Layout>
struct TypeState {
  using Properties = typename std::remove_reference_t<decltype(Layout)>::Properties;
  static DescriptionError Decode(ByteSpan block, Properties& properties) {
    return DecodeStoredBlock(Layout, block, properties);
  }
  static DescriptionError Encode(const Properties& properties, std::vector<std::uint8_t>& block) {
    return EncodeStoredBlock(Layout, properties, block);
  }

  HWND window = nullptr;
  std::uint32_t windowId = 0;
  std::uint32_t unitId = 0;
  Properties properties = DefaultsOf(Layout);
};

// The create prologue of every type: fresh state decoded from the stored block and told
// its unit; null for a block that cannot be read.
template <typename State>
std::unique_ptr<State> NewState(const CreateRequest& request) {
  auto state = std::make_unique<State>();
  if (State::Decode(request.propertyBlock, state->properties).Failed()) return nullptr;
  state->windowId = request.windowId;
  state->unitId = request.unitId;
  return state;
}

// In the procedure of a type with a window class of its own: at WM_NCCREATE the state
// handed to CreateChildWithState is attached, so no message after it meets the window without
// its state; WM_NCDESTROY frees it (DetachState). Null before WM_NCCREATE and when the
// state could not be attached, and the procedure then refuses WM_NCCREATE.
template <typename State>
State* AdoptState(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<std::unique_ptr<State>*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (owner != nullptr && *owner != nullptr && SetPropW(window, State::kStateName, owner->get())) {
      (*owner)->window = window;
      owner->release();
    }
  }
  return StateOf<State>(window);
}

// Makes the type's child window with the state, which the window owns from WM_NCCREATE
// on; null when there is no window, and the state is freed then. The request's rectangle
// is in units: the child is placed in its parent's pixels.
template <typename State>
HWND CreateChildWithState(std::unique_ptr<State> state, const wchar_t* className, const wchar_t* text,
                          const CreateRequest& request, DWORD extendedStyle, DWORD style) {
  const DisplayScale scale = ScaleOf(request.parent);
  return CreateWindowExW(extendedStyle, className, text, style, scale.ToPixels(request.left),
                         scale.ToPixels(request.top), scale.ToPixels(request.width), scale.ToPixels(request.height),
                         request.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(request.childId)),
                         GetModuleHandleW(nullptr), &state);
}

// The same for a type with a window class of its own, registered on first use.
template <typename State>
HWND CreateWithState(std::unique_ptr<State> state, const wchar_t* className, WNDPROC procedure,
                     const CreateRequest& request, DWORD extendedStyle, DWORD style) {
  if (!RegisterWindowClass(className, procedure)) return nullptr;
  return CreateChildWithState(std::move(state), className, L"", request, extendedStyle, style);
}

// --- texts between the program and its answers -------------------------------------

// Fresh blocks for a get-property answer (texts and byte sets the caller frees).
PropertyValue NumberAnswer(std::int64_t number);
PropertyValue TextAnswer(const std::string& text);
PropertyValue BytesAnswer(const std::vector<std::uint8_t>& bytes);

std::string TextOf(const PropertyValue& value);  // a null text as empty
std::vector<std::uint8_t> BytesOf(const PropertyValue& value);

// A list of texts as a byte set: a 16-bit count (0xFFFF and a 32-bit count for long
// lists), then each text as a 32-bit length and its bytes, as the list box stores them.
std::vector<std::uint8_t> EncodeTextList(const std::vector<std::string>& rows);
// False for bytes that are not such a list.
bool DecodeTextList(ByteSpan bytes, std::vector<std::string>& rows);

// The window text of a system window as GBK.
std::string WindowTextGbk(HWND window);

// --- property tables --------------------------------------------------------------

struct Clamp {
  std::int64_t minimum;
  std::int64_t maximum;
};
constexpr Clamp kNoClamp = {INT64_MIN, INT64_MAX};
constexpr Clamp Range(std::int64_t minimum, std::int64_t maximum) { return {minimum, maximum}; }
constexpr Clamp AtLeast(std::int64_t minimum) { return {minimum, INT64_MAX}; }

template <typename P>
constexpr StoredField<P> RunTimeOnly() {
  return StoredField<P>{};
}

constexpr PropertyDescription Describe(const char* name, PropertyKind kind) { return {name, name, kind, 0}; }

// One property of a type: index 0 is property 8. `read` answers it from the live control
// (null: the stored value); `apply` makes the live control show a value just stored
// (null: storing is all); `recreates`: the frame must make the control anew.
template <typename Control>
struct PropertyRow {
  using Properties = typename Control::Properties;
  PropertyDescription description;
  Clamp clamp;
  StoredField<Properties> field;
  PropertyValue (*read)(Control& control);
  void (*apply)(Control& control, const PropertyValue& value);
  bool recreates;
};

template <typename Row, std::size_t N>
constexpr std::array<PropertyDescription, N> DescriptionsOf(const Row (&rows)[N]) {
  std::array<PropertyDescription, N> descriptions{};
  for (std::size_t i = 0; i < N; ++i) descriptions[i] = rows[i].description;
  return descriptions;
}

std::uint16_t CharacterCodeOf(const char* text);  // the first GBK character, 0 for none
std::string TextOfCharacterCode(std::uint16_t code);

template <typename Control>
PropertyValue Normalised(const PropertyRow<Control>& row, PropertyValue value) {
  if (row.description.kind == kKindBoolean) value.number = value.number != 0 ? 1 : 0;
  value.number = std::min(std::max(value.number, row.clamp.minimum), row.clamp.maximum);
  return value;
}

template <typename P>
void StoreField(const StoredField<P>& field, P& properties, const PropertyValue& value) {
  if (field.integer != nullptr) properties.*field.integer = static_cast<std::int32_t>(value.number);
  if (field.word != nullptr) properties.*field.word = static_cast<std::uint32_t>(value.number);
  if (field.character != nullptr) properties.*field.character = CharacterCodeOf(value.text);
  if (field.text != nullptr) properties.*field.text = TextOf(value);
  if (field.bytes != nullptr) properties.*field.bytes = BytesOf(value);
  if (field.rows != nullptr) {
    std::vector<std::string> rows;
    DecodeTextList(value.bytes, rows);
    properties.*field.rows = std::move(rows);
  }
}

// The stored value lent out of `properties` (lists are not lent: their apply reads them).
template <typename P>
PropertyValue LendField(const StoredField<P>& field, const P& properties) {
  PropertyValue value;
  if (field.integer != nullptr) value.number = properties.*field.integer;
  if (field.word != nullptr) value.number = properties.*field.word;
  if (field.text != nullptr) value.text = (properties.*field.text).c_str();
  if (field.bytes != nullptr) value.bytes = {(properties.*field.bytes).data(), (properties.*field.bytes).size()};
  return value;
}

template <typename P>
PropertyValue AnswerField(const StoredField<P>& field, const P& properties) {
  if (field.integer != nullptr) return NumberAnswer(properties.*field.integer);
  if (field.word != nullptr) return NumberAnswer(properties.*field.word);
  if (field.character != nullptr) return TextAnswer(TextOfCharacterCode(properties.*field.character));
  if (field.text != nullptr) return TextAnswer(properties.*field.text);
  if (field.bytes != nullptr) return BytesAnswer(properties.*field.bytes);
  if (field.rows != nullptr) return BytesAnswer(EncodeTextList(properties.*field.rows));
  return {};
}

// Clamps every stored number as a write of it would, without showing anything: for the
// values a type needs before its window exists (styles).
template <typename Control, std::size_t N>
void ClampStoredNumbers(const PropertyRow<Control> (&rows)[N], typename Control::Properties& properties) {
  for (const PropertyRow<Control>& row : rows) {
    if (row.field.integer == nullptr && row.field.word == nullptr) continue;
    StoreField(row.field, properties, Normalised(row, LendField(row.field, properties)));
  }
}

// Builds a freshly made control from its stored properties through the same rows that
// run-time writes use: every number is clamped as a write would clamp it, then each
// row's apply runs in table order.
template <typename Control, std::size_t N>
void ApplyStoredProperties(const PropertyRow<Control> (&rows)[N], Control& control) {
  for (const PropertyRow<Control>& row : rows) {
    const StoredField<typename Control::Properties>& field = row.field;
    PropertyValue value = LendField(field, control.properties);
    if (field.integer != nullptr || field.word != nullptr) {
      value = Normalised(row, value);
      StoreField(field, control.properties, value);
    }
    if (field.character != nullptr) value.text = nullptr;  // apply reads the stored code
    if (row.apply != nullptr) row.apply(control, value);
  }
}

// Operation 4 for a type: the clamped value goes into the unit's stored block (decoded,
// changed, encoded again) and into the live control, which then shows it.
template <typename Control, std::size_t N>
int SetPropertyThroughTable(const PropertyRow<Control> (&rows)[N], HWND live, std::vector<std::uint8_t>& block,
                            int index, const PropertyValue& value) {
  Control* control = StateOf<Control>(live);
  if (control == nullptr || index < 0 || static_cast<std::size_t>(index) >= N) return 0;
  const PropertyRow<Control>& row = rows[index];
  const PropertyValue normalised = Normalised(row, value);
  const StoredField<typename Control::Properties>& field = row.field;
  const bool stored = field.integer != nullptr || field.word != nullptr || field.character != nullptr ||
                      field.text != nullptr || field.bytes != nullptr || field.rows != nullptr;
  if (stored) {
    typename Control::Properties blockProperties;
    if (!Control::Decode({block.data(), block.size()}, blockProperties).Failed()) {
      StoreField(field, blockProperties, normalised);
      std::vector<std::uint8_t> encoded;
      if (!Control::Encode(blockProperties, encoded).Failed()) block = std::move(encoded);
    }
    StoreField(field, control->properties, normalised);
  }
  if (row.apply != nullptr) row.apply(*control, normalised);
  return row.recreates ? 1 : 0;
}

// Operation 6 for a type.
template <typename Control, std::size_t N>
PropertyValue GetPropertyThroughTable(const PropertyRow<Control> (&rows)[N], HWND live, int index) {
  Control* control = StateOf<Control>(live);
  if (control == nullptr || index < 0 || static_cast<std::size_t>(index) >= N) return {};
  const PropertyRow<Control>& row = rows[index];
  if (row.read != nullptr) return row.read(*control);
  return AnswerField(row.field, control->properties);
}

// The standard tail of a type: operations 4 and 6 through its row table.
template <const auto& Rows>
int SetPropertyOf(HWND live, std::vector<std::uint8_t>& block, int index, const PropertyValue& value) {
  return SetPropertyThroughTable(Rows, live, block, index, value);
}
template <const auto& Rows>
PropertyValue GetPropertyOf(HWND live, int index) {
  return GetPropertyThroughTable(Rows, live, index);
}

// The interface routine of a type that answers create, set and get; a type with more
// operations answers those and passes the rest here.
template <const auto& Rows, CreateRoutine Create>
TypeRoutine StandardInterface(int operation) {
  switch (operation) {
    case kOperationCreate:
      return reinterpret_cast<TypeRoutine>(Create);
    case kOperationSetProperty:
      return reinterpret_cast<TypeRoutine>(&SetPropertyOf<Rows>);
    case kOperationGetProperty:
      return reinterpret_cast<TypeRoutine>(&GetPropertyOf<Rows>);
    default:
      return nullptr;
  }
}
