#pragma once
// The byte layout of the game's save: five fixed 32-bit fields, and the bag of 50-byte
// item records after the fourth end-of-list marker, with the tables its records are built
// from. Texts are GBK byte strings.
#include <cstdint>

constexpr int kSaveFieldCount = 5;
constexpr int kSaveFieldWidth = 4;

// One fixed field. The offset is kept as lowercase hexadecimal text and read with the
// hexadecimal reader; two of them are odd and used as they stand.
struct SaveField {
  const char* name;        // money, level1 .. level4: the command line's names
  const char* offsetText;  // "a2", "150", "2d0", "453", "5d5"
  bool hasRangeRule;       // a level outside kLowestLevel..kHighestLevel: not joined yet
};
extern const SaveField kSaveFields[kSaveFieldCount];
// The levels a joined character can have.
constexpr int kLowestLevel = 0;
constexpr int kHighestLevel = 99;

// The largest money a save holds as a player would type it.
constexpr std::int64_t kLargestMoney = 2147483647;
// The values a field takes from a typed text: money 0 to kLargestMoney, a level
// kLowestLevel to kHighestLevel.
std::int64_t LowestFieldValue(int field);
std::int64_t HighestFieldValue(int field);

// A whole decimal number as every typed number is read: an optional sign, then ASCII or
// full-width digits (GBK), nothing else; a huge one is capped at 10^15.
bool ReadWholeNumber(const char* text, std::int64_t* value);

// Shown in place of the level of a character who has not joined: "人物未出场".
extern const char kNotJoinedText[];

constexpr int kItemCount = 14;
constexpr int kBagRecordSize = 50;
// A record starts one byte after its stride: the zero that ends the string before it,
// then the first three bytes of the record's name length 9.
constexpr std::int32_t kBagRecordMark = 0x900;
constexpr std::int32_t kNoBagAnchor = -1;

// The program's two global tables as constants: the 32 bytes that start an inserted
// record, and the 8-character ids of the 14 catalogue rows, two words each.
constexpr int kBagRecordPrefixWordCount = 8;
constexpr int kItemCatalogueWordCount = 28;
extern const std::uint32_t kBagRecordPrefixWords[kBagRecordPrefixWordCount];
extern const std::uint32_t kItemCatalogueWords[kItemCatalogueWordCount];
// The rows' names as the item window lists them, GBK. Both tables are generated from
// resources/catalogue.txt, which the item window's list rows come from too.
extern const char* const kItemCatalogueNames[kItemCount];

// Reads a "0x"-prefixed hexadecimal text as the system's StrToIntExA does with hexadecimal
// allowed: the digits after the prefix up to the first other character, wrapping to 32
// bits; no digits give 0. The editor always passes the prefix.
using HexTextReader = std::int32_t (*)(const char* text);
std::int32_t ParseHexText(const char* text);
