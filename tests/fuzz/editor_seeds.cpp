// Writes the editor fuzzer's seeds: generated saves of several shapes, whole and cut
// short, each behind four bytes of choices (rows to add, texts to store).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/save_maker.h"

int main(int argumentCount, char** arguments) {
  if (argumentCount != 2) {
    std::fprintf(stderr, "usage: editor_seeds FOLDER\n");
    return 2;
  }
  // Recipe 0 keeps the default shape. Each of the others changes one thing: no bag; a 14-entry
  // catalogue bag with nothing after it; extra markers; levels that include -5, 100 and 120; or a
  // bag of 30 identical entries.
  std::vector<SaveRecipe> recipes(6);
  recipes[1].bag.clear();
  recipes[2].bag = CatalogueBag({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  recipes[2].otherDataAfterBag = false;
  recipes[3].markers = 3;
  recipes[4].levels = {{100, 120, -5, 99}};
  recipes[5].bag.assign(30, SaveBagEntry{2, "E0200001"});
  const char choices[][4] = {{'\x01', '\x20', '\x00', '\x00'}, {'\x04', '\x00', '\x53', '\x2C'},
                             {'\x00', '\x00', '\xFF', '\x7F'}, {'\xFF', '\x3F', '\x18', '\x06'}};
  int written = 0;
  for (std::size_t r = 0; r < recipes.size(); ++r) {
    std::string save = MakeSave(recipes[r]);
    // Each save is written three times: whole, cut two bytes into the field at 0x5D5, and cut to
    // about half. For a 2000-byte save the lengths are 2000, 1495 and 1007.
    const std::size_t lengths[] = {save.size(), 0x5D5 + 2, save.size() / 2 + 7};
    for (std::size_t length : lengths) {
      // The four choice prefixes rotate over the eighteen seeds (six recipes times three lengths),
      // with seed n taking prefix n mod 4.
      std::string seed(choices[written % 4], 4);
      seed += save.substr(0, length);
      std::string path = std::string(arguments[1]) + "/seed" + std::to_string(written++) + ".bin";
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "editor_seeds: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
