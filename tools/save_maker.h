#pragma once
// Realistic saves for the tests, the benchmarks and the sample, laid out as the game
// writes them: property lists (a name string, a type string, a 32-bit value size and the
// value) each ended by the string "None"; the money and the four levels as integer
// properties at their fixed offsets; the bag's item records right after the fourth list;
// then other data, as much as asked for. It knows nothing of the editor's code: its ids
// and offsets are written down here again, so the tests compare two independent accounts.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SaveBagEntry {
  std::int32_t index;
  std::string id;  // 8 characters in a save the game wrote
};

struct SaveRecipe {
  std::int32_t money = 12345;
  std::array<std::int32_t, 4> levels = {{35, 33, 31, -1}};
  // End-of-list markers up to the bag; below 4 the file holds no others anywhere.
  int markers = 4;
  std::vector<SaveBagEntry> bag = {{3, "E0101086"}, {0, "E0302002"}, {7, "E0600003"}};
  // Other data right after the records; without it the file ends with the last record.
  bool otherDataAfterBag = true;
  // The file's size: other data after the bag fills it up to this (0: no more than a little).
  std::uint64_t size = 0;
  // Other data inside the fourth list, so the bag lies this much further into the file.
  std::uint64_t dataBeforeBag = 0;
  std::uint64_t seed = 1;
};

struct SaveFacts {
  std::int64_t anchor;  // where the generator put the zero after the fourth "None"; -1 without one
  std::uint64_t size;
};

// Hands the save to the sink piece by piece, so a large one never sits in memory whole.
// The sink answers false to stop (a full disk, say); the facts then describe what was meant.
SaveFacts WriteSave(const SaveRecipe& recipe, const std::function<bool(const char* bytes, std::size_t count)>& sink);
std::string MakeSave(const SaveRecipe& recipe, SaveFacts* facts = nullptr);

// The ids of the editor's catalogue rows, as the game spells them.
extern const char* const kCatalogueIds[14];
// Bag entries for catalogue rows, as the editor would have written them.
std::vector<SaveBagEntry> CatalogueBag(const std::vector<int>& rows);
// The 50 bytes of one record as it lies in the file.
std::string BagRecordBytes(const SaveBagEntry& entry);

// The fixed fields' offsets: money, then the levels of the four characters.
constexpr std::uint32_t kMoneyOffset = 0xA2;
constexpr std::uint32_t kLevelOffsets[4] = {0x150, 0x2D0, 0x453, 0x5D5};
