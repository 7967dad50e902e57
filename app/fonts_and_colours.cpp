/*
 * Turns a stored font description into a GDI font, and resolves and shifts colours. The font takes
 * its size, weight and style flags from the description and its face name from GBK text;
 * everything else is fixed. ColourOrSystem lets one marker value stand for a system colour, and
 * LightenColour moves all three channels by one clamped amount.
 */
#include "app/fonts_and_colours.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "base/text_conversion.h"
#include "description/property_blocks.h"

OwnedFont FontFromDescription(const std::vector<std::uint8_t>& description, DisplayScale scale) {
  // The stored record is the ANSI logical font: five dwords, eight bytes, a 32-byte face.
  constexpr std::size_t kFaceOffset = 28;
  constexpr std::size_t kFaceLength = 32;
  // Any other length, an empty description included, gives a null font, which FontOrDefault then
  // replaces with the default font.
  if (description.size() != kFontDescriptionLength) return nullptr;
  LOGFONTW font = {};
  ByteReader reader(description.data(), description.size());
  // Only height and width are scaled; escapement, orientation and weight pass through unchanged.
  // The three style bytes sit at offsets 20 to 22, and the face starts at 28.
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
  // The face ends at the first zero byte, or after all 32 bytes when it has none.
  const std::wstring wideFace = WideFromGbk(std::string(face, std::find(face, face + kFaceLength, '\0')));
  // At most LF_FACESIZE - 1 wide characters are copied into the zeroed structure, so the name
  // always stays terminated.
  wideFace.copy(font.lfFaceName, LF_FACESIZE - 1);
  return OwnedFont(CreateFontIndirectW(&font));
}

HFONT FontOrDefault(const OwnedFont& font, DisplayScale scale) {
  return font != nullptr ? font.get() : DefaultFontFor(scale);
}

COLORREF ColourOrSystem(std::uint32_t colour, int systemColourIndex) {
  // Only the low 24 bits are kept, so 0x01FF8040 gives 0xFF8040.
  return colour == kDefaultColour ? GetSysColor(systemColourIndex) : static_cast<COLORREF>(colour & 0xFFFFFF);
}

COLORREF LightenColour(COLORREF colour, int amount) {
  // The amount is cut so that the extreme channel just reaches its limit, and the others keep
  // their distance from it.
  if (amount < -255 || amount > 255) return colour;
  const int channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
  if (amount > 0) {
    const int brightest = std::max(channels[0], std::max(channels[1], channels[2]));
    // For RGB(200, 100, 50) and 80, the brightest channel 200 limits the amount to 55, which gives
    // (255, 155, 105).
    amount = std::min(amount, 255 - brightest);
  } else {
    const int darkest = std::min(channels[0], std::min(channels[1], channels[2]));
    // For the same colour and -80, the darkest channel 50 limits the amount to -50, which gives
    // (150, 50, 0).
    amount = std::max(amount, -darkest);
  }
  return RGB(channels[0] + amount, channels[1] + amount, channels[2] + amount);
}
