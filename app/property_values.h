#pragma once
// Property values between the frame and a type: fresh answer blocks and the texts, bytes
// and characters they carry.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/type_interface.h"

// Fresh blocks for a get-property answer (texts and byte sets the caller frees).
PropertyValue NumberAnswer(std::int64_t number);
PropertyValue TextAnswer(const std::string& text);
PropertyValue BytesAnswer(const std::vector<std::uint8_t>& bytes);

std::string TextOf(const PropertyValue& value);  // a null text as empty
std::vector<std::uint8_t> BytesOf(const PropertyValue& value);

// The window text of a system window as GBK, exactly: a character with no GBK form is '?'.
std::string WindowTextGbk(HWND window);

std::uint16_t CharacterCodeOf(const char* text);  // the first GBK character, 0 for none
std::string TextOfCharacterCode(std::uint16_t code);
