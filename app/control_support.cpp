/*
 * Gathers helpers the window and control types share: scoped off-screen painting, handing a shape
 * region to a window, building a font from a stored description, colour mapping, borders and
 * control-colour answers, asynchronous WAV playback through a replaceable player, class
 * registration, and conversions between stored properties and get-property answers. Off-screen
 * drawing goes to a memory bitmap whose origin matches the target and is copied back when the
 * canvas is destroyed. Sounds played from memory keep a copy of their bytes in one process-wide
 * record until the next sound starts or their owner stops them.
 */
#include "app/control_support.h"

#include <cstring>

#include <mmsystem.h>

#include "base/text_conversion.h"
#include "commands/values.h"

// --- off-screen painting -----------------------------------------------------------

OffscreenCanvas::OffscreenCanvas(HDC target, const RECT& area) : target_(target), area_(area), memory_(target) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // Without a memory DC, or with an empty area, no bitmap is made, and dc() then hands out the
  // target so drawing still happens directly.
  if (memory_.get() == nullptr || width <= 0 || height <= 0) return;
  bitmap_.reset(CreateCompatibleBitmap(target, width, height));
  if (bitmap_ == nullptr) return;
  previousBitmap_ = SelectObject(memory_.get(), bitmap_.get());
  // Moving the memory DC's origin to the area's corner lets callers use target coordinates: with
  // an area starting at (10, 20), drawing at (10, 20) lands on the bitmap's pixel (0, 0).
  SetWindowOrgEx(memory_.get(), area.left, area.top, nullptr);
}

OffscreenCanvas::~OffscreenCanvas() {
  if (bitmap_ == nullptr) return;
  BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, memory_.get(),
         area_.left, area_.top, SRCCOPY);
  // The original bitmap goes back in before the members are destroyed. This matters because
  // bitmap_ is deleted before memory_ and must not still be selected into it.
  SelectObject(memory_.get(), previousBitmap_);
}

OffscreenPaint::OffscreenPaint(HWND window) : window_(window), paint_(), client_() {
  BeginPaint(window, &paint_);
  GetClientRect(window, &client_);
  // The canvas covers the whole client area, not only the rectangle BeginPaint marked invalid.
  canvas_ = std::make_unique<OffscreenCanvas>(paint_.hdc, client_);
}

OffscreenPaint::~OffscreenPaint() {
  // The canvas goes first, so its copy to the window happens while the paint DC is still valid.
  canvas_.reset();
  EndPaint(window_, &paint_);
}

bool GiveWindowRegion(HWND window, OwnedRegion region) {
  if (SetWindowRgn(window, region.get(), TRUE) == 0) return false;
  // On success the system owns the region, so the wrapper lets go without deleting it. On refusal
  // the parameter deletes the region when it goes out of scope.
  region.release();
  return true;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return {0, 0};
  // Top-down bitmaps report a negative height, which is returned here as its absolute value.
  return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

// --- fonts and colours -------------------------------------------------------------

OwnedFont FontFromDescription(const std::vector<std::uint8_t>& description, DisplayScale scale) {
  // The stored record is the ANSI logical font: five dwords, eight bytes, a 32-byte face.
  constexpr std::size_t kFaceOffset = 28;
  constexpr std::size_t kFaceLength = 32;
  // The face offset 28 follows from five 4-byte integers and eight bytes. Only the first three of
  // those eight bytes are read; fixed values replace the rest.
  if (description.size() != kFontDescriptionLength) return nullptr;
  LOGFONTW font = {};
  ByteReader reader(description.data(), description.size());
  // Height and width are stored in units and scaled to pixels; escapement, orientation and weight
  // are taken as they are.
  font.lfHeight = scale.ToPixels(reader.ReadInt32());
  font.lfWidth = scale.ToPixels(reader.ReadInt32());
  font.lfEscapement = reader.ReadInt32();
  font.lfOrientation = reader.ReadInt32();
  font.lfWeight = reader.ReadInt32();
  font.lfItalic = reader.ReadUint8();
  font.lfUnderline = reader.ReadUint8();
  font.lfStrikeOut = reader.ReadUint8();
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = 0;
  font.lfClipPrecision = 0;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = 0;
  // The face is GBK, zero-terminated within its 32 bytes or filling them.
  const char* face = reinterpret_cast<const char*>(description.data() + kFaceOffset);
  // The terminator search stops after 32 bytes, so a face that fills all of them is still bounded.
  const std::wstring wideFace = WideFromGbk(std::string(face, std::find(face, face + kFaceLength, '\0')));
  // At most LF_FACESIZE - 1 characters go into the zeroed face array, so it stays terminated even
  // for a long face.
  wideFace.copy(font.lfFaceName, LF_FACESIZE - 1);
  return OwnedFont(CreateFontIndirectW(&font));
}

HFONT FontOrDefault(const OwnedFont& font, DisplayScale scale) {
  return font != nullptr ? font.get() : DefaultFontFor(scale);
}

COLORREF ColourOrSystem(std::uint32_t colour, int systemColourIndex) {
  // Any value other than the default sentinel keeps only its low 24 bits: 0x12345678 becomes
  // 0x345678.
  return colour == kDefaultColour ? GetSysColor(systemColourIndex) : static_cast<COLORREF>(colour & 0xFFFFFF);
}

COLORREF LightenColour(COLORREF colour, int amount) {
  if (amount < -255 || amount > 255) return colour;
  const int channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  if (amount > 0) {
    const int brightest = std::max(channels[0], std::max(channels[1], channels[2]));
    // Lightening is cut so the brightest channel just reaches 255: RGB(200, 100, 50) lightened by
    // 80 moves by 55, to RGB(255, 155, 105).
    amount = std::min(amount, 255 - brightest);
  } else {
    const int darkest = std::min(channels[0], std::min(channels[1], channels[2]));
    // Darkening stops at the darkest channel: the same colour darkened by 80 moves by 50, to
    // RGB(150, 50, 0). An amount of 0 takes this branch and changes nothing.
    amount = std::max(amount, -darkest);
  }
  return RGB(channels[0] + amount, channels[1] + amount, channels[2] + amount);
}

// --- borders and colour requests ---------------------------------------------------

void ApplyBorderStyle(HWND window, int border) {
  constexpr LONG_PTR kEdges = WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE;
  // Indexed by border style: extended styles, then whether the thin border is added.
  static const struct {
    LONG_PTR extendedStyle;
    bool thinBorder;
  } kBorders[] = {
      {0, false},                                        // 0 none
      {WS_EX_CLIENTEDGE, false},                         // 1 sunken
      {WS_EX_DLGMODALFRAME, false},                      // 2 raised
      {WS_EX_STATICEDGE, false},                         // 3 shallow sunken
      {WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, false},  // 4 frame
      {0, true},                                         // 5 single line
  };
  const auto& chosen = kBorders[std::min(std::max(border, 0), 5)];
  LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE, (extended & ~kEdges) | chosen.extendedStyle);
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_BORDER)) | (chosen.thinBorder ? WS_BORDER : 0));
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBRUSH ColourRequestAnswer::Answer(HDC dc, std::uint32_t textColour, std::uint32_t backColour) {
  const COLORREF back = ColourOrSystem(backColour, COLOR_BTNFACE);
  SetTextColor(dc, ColourOrSystem(textColour, COLOR_WINDOWTEXT));
  SetBkColor(dc, back);
  if (brush_ == nullptr || brushColour_ != back) {
    brush_.reset(CreateSolidBrush(back));
    brushColour_ = back;
  }
  return brush_.get();
}

// --- sounds -----------------------------------------------------------------------

namespace {
// Holds the bytes the system reads while a memory sound plays and marks whose sound it is;
// SoundPlaying keeps one such record for the process.
struct MemorySound {
  std::vector<std::uint8_t> bytes;
  const void* owner = nullptr;
};
MemorySound& SoundPlaying() {
  static MemorySound playing;
  return playing;
}

bool SystemPlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner) {
  if (wav.empty()) return false;
  // The copy is handed to the system first; only once it has started (so the sound
  // before it has ended) is the previous copy let go.
  std::vector<std::uint8_t> copy = wav;
  if (!PlaySoundW(reinterpret_cast<LPCWSTR>(copy.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT | flags))
    return false;
  // Reached only after a successful start. On failure the record still holds the bytes of the
  // sound already playing.
  MemorySound& playing = SoundPlaying();
  playing.bytes = std::move(copy);  // a moved vector keeps its buffer
  playing.owner = owner;
  return true;
}

bool SystemPlaySoundResource(const char* name, DWORD flags) {
  // The resource is looked up in the program's own executable module, so no buffer needs keeping.
  return PlaySoundA(name, GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | flags) != FALSE;
}

void SystemStopSoundOf(const void* owner) {
  MemorySound& playing = SoundPlaying();
  // A sound started by another owner, or no memory sound at all, is left playing.
  if (playing.owner != owner || playing.bytes.empty()) return;
  PlaySoundW(nullptr, nullptr, 0);
  // The bytes are freed only after playback is stopped, so the system never reads a released
  // buffer.
  playing.bytes.clear();
  playing.owner = nullptr;
}

SoundPlayer currentSoundPlayer = {SystemPlaySoundBytes, SystemPlaySoundResource, SystemStopSoundOf};
}  // namespace

const SoundPlayer& SetSoundPlayer(const SoundPlayer& player) {
  static SoundPlayer replaced;
  // The replaced player is kept in one static, so each call overwrites the previous answer.
  // Callers that mean to restore it must copy it before the next call.
  replaced = currentSoundPlayer;
  currentSoundPlayer = player;
  return replaced;
}

bool PlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner) {
  return currentSoundPlayer.playBytes(wav, flags, owner);
}

bool PlaySoundResource(const char* name, DWORD flags) { return currentSoundPlayer.playResource(name, flags); }

void StopSoundOf(const void* owner) { currentSoundPlayer.stopOf(owner); }

// --- window classes ----------------------------------------------------------------

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  // An existing class of this name serves only when it already uses this procedure, and its record
  // is left unchanged.
  if (GetClassInfoExW(instance, name, &existing)) return existing.lpfnWndProc == procedure;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  // The background brush stays null, so the system erases nothing and each procedure paints its
  // whole area.
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

bool RegisterSuperclass(const wchar_t* name, const wchar_t* systemName, WNDPROC procedure, WNDPROC& systemProcedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  // An already registered class serves only if it runs this procedure and systemProcedure is
  // already set.
  if (GetClassInfoExW(instance, name, &existing)) return existing.lpfnWndProc == procedure && systemProcedure != nullptr;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExW(nullptr, systemName, &windowClass)) return false;
  // Stored before registering, so the procedure can hand messages on from the first window of the
  // class.
  systemProcedure = windowClass.lpfnWndProc;
  // The system's extra window bytes stay: its procedure keeps its own state there.
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = name;
  // Clearing CS_GLOBALCLASS keeps the superclass local to this module.
  windowClass.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  return RegisterClassExW(&windowClass) != 0;
}

// --- values ------------------------------------------------------------------------

PropertyValue NumberAnswer(std::int64_t number) {
  PropertyValue value;
  value.number = number;
  return value;
}

PropertyValue TextAnswer(const std::string& text) {
  PropertyValue value;
  char* block = NewText(text.data(), text.size());
  value.text = block;
  // The text and the block to free are the same allocation, so text cannot be used once
  // answeredBlock is freed.
  value.answeredBlock = block;
  return value;
}

PropertyValue BytesAnswer(const std::vector<std::uint8_t>& bytes) {
  PropertyValue value;
  void* block = NewByteSet(bytes.data(), bytes.size());
  value.answeredBlock = block;
  // The byte span is filled only when the block was made; otherwise the data stays null, which
  // BytesOf reads as empty.
  if (block != nullptr) value.bytes = {ByteSetBytes(block), ByteSetLength(block)};
  return value;
}

std::string TextOf(const PropertyValue& value) { return value.text != nullptr ? std::string(value.text) : std::string(); }

std::vector<std::uint8_t> BytesOf(const PropertyValue& value) {
  if (value.bytes.data == nullptr) return {};
  return std::vector<std::uint8_t>(value.bytes.data, value.bytes.data + value.bytes.size);
}

std::vector<std::uint8_t> EncodeTextList(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> bytes;
  auto put32 = [&bytes](std::uint32_t number) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(number >> shift));
  };
  // All numbers are little-endian. Exactly 0xFFFF rows takes the long form, since that count is
  // the escape. Two rows "ab" and "c" give 02 00, 02 00 00 00 a b, 01 00 00 00 c: 13 bytes.
  if (rows.size() < 0xFFFF) {
    bytes.push_back(static_cast<std::uint8_t>(rows.size()));
    bytes.push_back(static_cast<std::uint8_t>(rows.size() >> 8));
  } else {
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    put32(static_cast<std::uint32_t>(rows.size()));
  }
  for (const std::string& row : rows) {
    put32(static_cast<std::uint32_t>(row.size()));
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return bytes;
}

bool DecodeTextList(ByteSpan bytes, std::vector<std::string>& rows) {
  rows.clear();
  // Empty bytes decode as an empty list, not as an error.
  if (bytes.size == 0) return true;
  ByteReader reader(bytes);
  std::uint32_t count = reader.ReadUint16();
  if (count == 0xFFFF) count = reader.ReadUint32();
  // The count comes from the bytes, so it is checked with CanHold against the reader before it
  // sizes the reservation.
  if (!reader.CanHold(count, 4)) return false;
  std::vector<std::string> read;
  read.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteSpan text = reader.ReadBytes(reader.ReadUint32());
    // Any short read fails the whole decode. Rows is replaced only at the end, so on false it
    // stays empty from the clear above.
    if (reader.Failed()) return false;
    read.emplace_back(reinterpret_cast<const char*>(text.data), text.size);
  }
  rows = std::move(read);
  return true;
}

std::uint16_t CharacterCodeOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  // When IsLeadByte accepts the first byte and a second follows, both are packed with the lead
  // byte high: 0xB0 then 0xA1 give 0xB0A1. A lead byte at the end of the text counts alone.
  if (IsLeadByte(lead) && text[1] != '\0') return static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(text[1]));
  return lead;
}

std::string TextOfCharacterCode(std::uint16_t code) {
  if (code == 0) return {};
  // Codes above 0xFF give two bytes, high first, reversing CharacterCodeOf; 0 gives an empty text.
  if (code > 0xFF) return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return std::string(1, static_cast<char>(code));
}

std::string WindowTextGbk(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, &text[0], length + 1);
  // A negative copy count is treated as nothing copied before the text is converted to GBK.
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return GbkFromWide(text.c_str());
}
