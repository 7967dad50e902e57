#pragma once
// The shared font rule and the colours that stand for the system's own.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/display_scale.h"
#include "app/gdi_handles.h"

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
