// The save file's layout: the fixed fields and the tables the bag's records are built from.
#include "editor/save_layout.h"

const SaveField kSaveFields[kSaveFieldCount] = {
    {"money", "a2", false},
    {"level1", "150", false},
    {"level2", "2d0", true},
    {"level3", "453", true},
    {"level4", "5d5", true},
};

const char kNotJoinedText[] = "\xC8\xCB\xCE\xEF\xCE\xB4\xB3\xF6\xB3\xA1";  // 人物未出场

// 00 | 09 00 00 00 | "BagItems" 00 | 0C 00 00 00 | "StrProperty" 00 | 0D 00
const std::uint32_t kBagRecordPrefixWords[kBagRecordPrefixWordCount] = {
    0x00000900, 0x67614200, 0x6D657449, 0x000C0073, 0x74530000, 0x6F725072, 0x74726570, 0x000D0079,
};

std::int32_t ParseHexText(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::uint32_t value = 0;
  for (;; ++text) {
    char c = *text;
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    value = value << 4 | digit;
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t LowestFieldValue(int field) { return field == 0 ? 0 : kLowestLevel; }
std::int64_t HighestFieldValue(int field) { return field == 0 ? kLargestMoney : kHighestLevel; }

bool ReadWholeNumber(const char* text, std::int64_t* value) {
  // Digits beyond this only matter as "too large".
  constexpr std::int64_t kNumberCeiling = 1000000000000000LL;
  if (text == nullptr) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  // GBK's full-width forms: A3 AB and A3 AD are the signs, A3 B0 to A3 B9 the digits.
  constexpr unsigned char kFullWidthLead = 0xA3;
  bool negative = false;
  if (*at == '+' || *at == '-') {
    negative = *at == '-';
    at += 1;
  } else if (at[0] == kFullWidthLead && (at[1] == 0xAB || at[1] == 0xAD)) {
    negative = at[1] == 0xAD;
    at += 2;
  }
  std::int64_t number = 0;
  bool digits = false;
  while (*at != 0) {
    int digit;
    if (*at >= '0' && *at <= '9') {
      digit = *at - '0';
      at += 1;
    } else if (at[0] == kFullWidthLead && at[1] >= 0xB0 && at[1] <= 0xB9) {
      digit = at[1] - 0xB0;
      at += 2;
    } else {
      return false;
    }
    digits = true;
    number = number * 10 + digit;
    if (number > kNumberCeiling) number = kNumberCeiling;
  }
  *value = negative ? -number : number;
  return digits;
}
