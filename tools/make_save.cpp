// make-save: writes a realistic save for tests, benchmarks and examples.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/save_maker.h"

namespace {

const char kUsage[] =
    "usage: make-save OUT [options]\n"
    "Writes a save laid out as the game writes it: property lists ended by \"None\",\n"
    "the money and four levels at their fixed offsets, the bag after the fourth list,\n"
    "then other data.\n"
    "  --size N              pad the file with other data to N bytes (suffix K, M or G)\n"
    "  --data-before-bag N   put N bytes of other data before the bag's marker\n"
    "  --money N             the money (default 12345)\n"
    "  --level1 N .. --level4 N   the four levels (default 35 33 31 -1)\n"
    "  --bag ROWS            the bag's records as catalogue rows, e.g. 0,13,2 ('' for none);\n"
    "                        ROW*N repeats a row N times, INDEX:ID is a record of any id\n"
    "  --markers N           end-of-list markers up to the bag, 0 to 4 (fewer: no bag)\n"
    "  --no-other-data       end the file with the last record\n"
    "  --truncate N          cut the file after N bytes\n"
    "  --seed N              the seed of the random content (default 1)\n"
    "Prints the bag anchor (-1 without one) and the size.\n";

// Reads a base-10 integer with at most one suffix, K, M or G in either case, which multiplies it
// by 2^10, 2^20 or 2^30: "4M" gives 4194304. Any other character after the digits, or no digits at
// all, fails.
bool ParseNumber(const char* text, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(text, &end, 10);
  // strtoll leaves end at text when it finds no digits and sets errno when the number is out of
  // range; errno is cleared first so an earlier failure is not read as this one.
  if (end == text || errno != 0) return false;
  long long scale = 1;
  if (*end == 'K' || *end == 'k') scale = 1LL << 10;
  if (*end == 'M' || *end == 'm') scale = 1LL << 20;
  if (*end == 'G' || *end == 'g') scale = 1LL << 30;
  if (scale != 1) ++end;
  if (*end != '\0') return false;
  *value = number * scale;
  return true;
}

// Splits the text at commas and appends each piece's records in order. "INDEX:ID" adds one record
// with the id text as it stands; "ROW" or "ROW*N" adds N copies of that row's catalogue record.
// "0,13*2,5:X" gives row 0, row 13 twice, then {5, "X"}. An empty text gives an empty bag, and an
// empty piece between commas fails.
bool ParseRows(const std::string& text, std::vector<SaveBagEntry>* bag) {
  bag->clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t comma = text.find(',', at);
    std::string piece = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t colon = piece.find(':');
    std::size_t star = piece.find('*');
    long long row = 0, times = 1;
    if (colon != std::string::npos) {
      if (!ParseNumber(piece.substr(0, colon).c_str(), &row)) return false;
      bag->push_back(SaveBagEntry{static_cast<std::int32_t>(row), piece.substr(colon + 1)});
    } else {
      if (star != std::string::npos && (!ParseNumber(piece.substr(star + 1).c_str(), &times) || times < 0)) return false;
      // Rows are held to 0..13, the range of the catalogue ids; a count of 0 is accepted and adds
      // nothing.
      if (!ParseNumber(piece.substr(0, star).c_str(), &row) || row < 0 || row > 13) return false;
      std::vector<SaveBagEntry> records = CatalogueBag(std::vector<int>(static_cast<std::size_t>(times), static_cast<int>(row)));
      bag->insert(bag->end(), records.begin(), records.end());
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return true;
}

}  // namespace

// Exit code 2 means bad usage, 1 a file that could not be written, 0 success. Options follow the
// output path in any order, and a repeated option overwrites the earlier one.
int main(int argumentCount, char** arguments) {
  if (argumentCount < 2 || std::strcmp(arguments[1], "--help") == 0) {
    std::fputs(kUsage, argumentCount < 2 ? stderr : stdout);
    return argumentCount < 2 ? 2 : 0;
  }
  const char* out = arguments[1];
  SaveRecipe recipe;
  long long truncate = -1;
  for (int i = 2; i < argumentCount; ++i) {
    std::string option = arguments[i];
    if (option == "--no-other-data") {
      recipe.otherDataAfterBag = false;
      continue;
    }
    if (i + 1 >= argumentCount) {
      std::fprintf(stderr, "make-save: %s needs a value\n", option.c_str());
      return 2;
    }
    const char* value = arguments[++i];
    long long number = 0;
    // The value is parsed before the option is known, so --bag can take its non-numeric row list
    // while every other option rejects one.
    bool numeric = ParseNumber(value, &number);
    bool good = true;
    if (option == "--bag") {
      good = ParseRows(value, &recipe.bag);
    } else if (!numeric) {
      good = false;
    } else if (option == "--size") {
      recipe.size = static_cast<std::uint64_t>(number);
    } else if (option == "--data-before-bag") {
      recipe.dataBeforeBag = static_cast<std::uint64_t>(number);
    } else if (option == "--money") {
      recipe.money = static_cast<std::int32_t>(number);
    } else if (option.size() == 8 && option.compare(0, 7, "--level") == 0 && option[7] >= '1' && option[7] <= '4') {
      recipe.levels[option[7] - '1'] = static_cast<std::int32_t>(number);
    } else if (option == "--markers") {
      recipe.markers = static_cast<int>(number);
      // An out-of-range count is stored but then rejected with the bad-option error.
      good = number >= 0 && number <= 4;
    } else if (option == "--truncate") {
      truncate = number;
    } else if (option == "--seed") {
      recipe.seed = static_cast<std::uint64_t>(number);
    } else {
      good = false;
    }
    if (!good) {
      std::fprintf(stderr, "make-save: bad option %s %s\n", option.c_str(), value);
      return 2;
    }
  }

  std::FILE* file = std::fopen(out, "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "make-save: cannot write %s\n", out);
    return 1;
  }
  unsigned long long written = 0;
  // Each piece is trimmed so no more than truncate bytes reach the file: with truncate 100 and 60
  // bytes written, a 65536-byte piece writes only 40, and every later piece writes 0 and still
  // reports success.
  SaveFacts facts = WriteSave(recipe, [&](const char* bytes, std::size_t count) {
    if (truncate >= 0 && written + count > static_cast<unsigned long long>(truncate)) {
      count = static_cast<std::size_t>(static_cast<unsigned long long>(truncate) - written);
    }
    written += count;
    return std::fwrite(bytes, 1, count, file) == count;
  });
  bool closed = std::fclose(file) == 0;
  // The file counts as written only if it closed cleanly and holds the intended length, the
  // smaller of truncate and the save's size.
  if (!closed || written != (truncate >= 0 && static_cast<unsigned long long>(truncate) < facts.size
                                 ? static_cast<unsigned long long>(truncate)
                                 : facts.size)) {
    std::fprintf(stderr, "make-save: writing %s failed\n", out);
    return 1;
  }
  // An anchor beyond the cut is printed as -1: anchor 2000 with truncate 1500 prints -1.
  std::printf("anchor %lld size %llu\n", facts.anchor >= 0 && (truncate < 0 || facts.anchor <= truncate) ? facts.anchor : -1LL,
              written);
  return 0;
}
