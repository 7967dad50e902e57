/*
 * Builds a synthetic save as a stream. WriteSave walks the layout in order: header list, party
 * list with the money, four character lists with their levels, the inventory list, the bag
 * records, then filler. Every byte passes through a SaveWriter, which tracks the position and
 * hands 64 KiB pieces to the caller's sink. PadTo inserts a Note string property sized so that the
 * next integer value lands on a fixed offset from the header. All random content comes from one
 * generator seeded by the recipe and drawn in a fixed order, so a seed repeats its content.
 * MakeSave and BagRecordBytes reuse the writer with a sink that appends to a string.
 */
#include "tools/save_maker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Row numbers index this table directly, and CatalogueBag does not check them, so any row outside
// 0..13 reads past the table.
const char* const kCatalogueIds[14] = {"E0302002", "E0303002", "E0200001", "E0101086", "E0102061",
                                       "E0102063", "E0300002", "E0301002", "E0100091", "E0001017",
                                       "E0003017", "E0200026", "E0000084", "E0002061"};

namespace {

// splitmix64: the same save for the same seed on every system.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces a draw modulo bound, giving 0..bound-1; bound must not be 0.
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

// Collects the bytes and passes them on in large pieces.
class SaveWriter {
 public:
  // Only a reference to the sink is kept, so the function object must outlive the writer.
  explicit SaveWriter(const std::function<bool(const char*, std::size_t)>& sink) : sink_(sink) {}
  // Flushing here delivers the last piece when a writer goes out of scope, which BagRecordBytes
  // relies on.
  ~SaveWriter() { Flush(); }

  std::uint64_t Position() const { return position_; }
  bool Stopped() const { return stopped_; }

  // position_ counts every byte handed in, whether still buffered or dropped after a stop, so
  // Position is the byte's offset in the intended file.
  void Bytes(const void* bytes, std::size_t count) {
    buffer_.append(static_cast<const char*>(bytes), count);
    position_ += count;
    if (buffer_.size() >= kPieceSize) Flush();
  }
  void Int(std::int32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
    Bytes(bytes, 4);
  }
  // The save's strings: a length that counts the terminator, the characters, a zero.
  void String(const std::string& text) {
    Int(static_cast<std::int32_t>(text.size() + 1));
    Bytes(text.c_str(), text.size() + 1);
  }
  void Property(const std::string& name, const std::string& type, const std::string& value) {
    String(name);
    String(type);
    Int(static_cast<std::int32_t>(value.size()));
    Bytes(value.data(), value.size());
  }
  void IntProperty(const std::string& name, std::int32_t value) { Property(name, "IntProperty", IntBytes(value)); }
  void StrProperty(const std::string& name, const std::string& text) {
    Property(name, "StrProperty", IntBytes(static_cast<std::int32_t>(text.size() + 1)) + text + '\0');
  }
  void EndOfList() { String("None"); }

  // Bytes of an integer property's header for a name: where its value starts.
  static std::uint64_t IntPropertyHeader(const std::string& name) { return 4 + name.size() + 1 + 16 + 4; }

  // A note property that ends exactly at `target`, so the next property lands where the
  // game keeps it.
  void PadTo(std::uint64_t target) {
    if (target == position_) return;
    const std::uint64_t overhead = 4 + 5 + 16 + 4 + 4 + 1;  // "Note", "StrProperty", size, text length, terminator
    // A gap smaller than a note's 34 bytes, or a target already passed, cannot be filled, so the
    // process aborts rather than misplace a fixed field.
    if (target < position_ + overhead) {
      std::fprintf(stderr, "save maker: no room for a note between %llu and %llu\n",
                   static_cast<unsigned long long>(position_), static_cast<unsigned long long>(target));
      std::abort();
    }
    static const std::string kWords = "The ferry waits below the old bridge until the rain stops. ";
    std::string text;
    while (text.size() < target - position_ - overhead) text += kWords;
    // Before the money the writer stands at 85 and the target is 132, so the note's text is 132 -
    // 85 - 34 = 13 characters.
    text.resize(static_cast<std::size_t>(target - position_ - overhead));
    StrProperty("Note", text);
  }

  static std::string IntBytes(std::int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bytes;
  }

  void Flush() {
    // Once the sink answers false, stopped_ stays set and later pieces are discarded; the buffer
    // is cleared either way, so it never grows past one piece.
    if (!buffer_.empty() && !stopped_) stopped_ = !sink_(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kPieceSize = 1 << 16;
  const std::function<bool(const char*, std::size_t)>& sink_;
  std::string buffer_;
  std::uint64_t position_ = 0;
  bool stopped_ = false;
};

// A blob of random bytes as an array property: name, type, size, element type, count, bytes.
constexpr std::uint64_t kBlobOverhead = (4 + 8) + (4 + 14) + 4 + (4 + 13) + 4;

// The value size counts the element type string, the count and the bytes, so the whole blob takes
// kBlobOverhead (55) bytes plus count.
void Blob(SaveWriter& writer, Random& random, std::uint64_t count) {
  writer.String("MapData");
  writer.String("ArrayProperty");
  writer.Int(static_cast<std::int32_t>(4 + 13 + 4 + count));
  writer.String("ByteProperty");
  writer.Int(static_cast<std::int32_t>(count));
  char bytes[4096];
  for (std::uint64_t left = count; left > 0;) {
    std::size_t piece = left < sizeof bytes ? static_cast<std::size_t>(left) : sizeof bytes;
    for (std::size_t i = 0; i < piece; i += 8) {
      std::uint64_t word = random.Next();
      std::memcpy(bytes + i, &word, piece - i < 8 ? piece - i : 8);
    }
    writer.Bytes(bytes, piece);
    left -= piece;
  }
}

// The game's other lists: quest flags, places, small numbers and names, now and then a map
// blob. With markers each list ends in "None"; without, the lists run together.
void OtherData(SaveWriter& writer, Random& random, std::uint64_t count, bool markers) {
  static const char* const kNames[] = {"QuestFlag", "Visited", "Chest", "Talked", "Shop", "Scene"};
  const std::uint64_t end = writer.Position() + count;
  int serial = 0;
  // Lists and blobs are added only while more than 55 + 4096 + 512 bytes remain, and a blob leaves
  // 512 bytes spare, so nothing written in the loop passes end.
  while (end - writer.Position() > kBlobOverhead + 4096 + 512) {
    if (random.Below(8) == 0) {
      std::uint64_t room = end - writer.Position() - kBlobOverhead - 512;
      std::uint64_t size = 256 + random.Below(64 * 1024);
      Blob(writer, random, size < room ? size : room);
      continue;
    }
    int properties = 3 + static_cast<int>(random.Below(10));
    for (int i = 0; i < properties; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%s%04d", kNames[random.Below(6)], ++serial % 10000);
      if (random.Below(4) == 0) {
        writer.StrProperty(name, random.Below(2) == 0 ? "Harbour" : "Lantern Market");
      } else {
        writer.IntProperty(name, static_cast<std::int32_t>(random.Below(10)));
      }
    }
    if (markers) writer.EndOfList();
  }
  // What is left goes into one blob ending exactly at end, or into zero bytes when not even an
  // empty blob fits: a dataBeforeBag of 10 gives 10 zeros.
  std::uint64_t left = end - writer.Position();
  if (left >= kBlobOverhead) {
    Blob(writer, random, left - kBlobOverhead);
  } else {
    std::string zeros(static_cast<std::size_t>(left), '\0');
    writer.Bytes(zeros.data(), zeros.size());
  }
}

}  // namespace

// "BagItems" (13 bytes), "StrProperty" (16), the value size 13 (4), the index (4) and an
// 8-character id (13) make 50 bytes; the value size 13 fits only such an id. The inner block ends
// the writer, so its destructor flushes into bytes before they are returned.
std::string BagRecordBytes(const SaveBagEntry& entry) {
  std::string bytes;
  std::function<bool(const char*, std::size_t)> sink = [&bytes](const char* piece, std::size_t count) {
    bytes.append(piece, count);
    return true;
  };
  {
    SaveWriter writer(sink);
    writer.String("BagItems");
    writer.String("StrProperty");
    writer.Int(13);
    writer.Int(entry.index);
    writer.String(entry.id);
  }
  return bytes;
}

std::vector<SaveBagEntry> CatalogueBag(const std::vector<int>& rows) {
  std::vector<SaveBagEntry> bag;
  for (int row : rows) bag.push_back(SaveBagEntry{row, kCatalogueIds[row]});
  return bag;
}

SaveFacts WriteSave(const SaveRecipe& recipe, const std::function<bool(const char*, std::size_t)>& sink) {
  Random random(recipe.seed);
  SaveFacts facts{-1, 0};
  SaveWriter writer(sink);
  int markersLeft = recipe.markers;
  // Only the first recipe.markers lists get a "None": with markers 2 the header and party lists
  // end in one, and the later lists do not.
  auto endList = [&]() {
    if (markersLeft-- > 0) writer.EndOfList();
  };

  // The slot's header.
  writer.IntProperty("SaveVersion", 5);
  endList();

  // The party: the money at its fixed place.
  writer.IntProperty("Chapter", 3);
  // The Money header is 30 bytes, so padding to 0xA2 - 30 = 132 puts its value at 0xA2.
  writer.PadTo(kMoneyOffset - SaveWriter::IntPropertyHeader("Money"));
  writer.IntProperty("Money", recipe.money);
  writer.IntProperty("Steps", 48213);
  writer.IntProperty("PlayTime", 73512);
  endList();

  // The characters, each level at its fixed place.
  for (int character = 0; character < 4; ++character) {
    writer.PadTo(kLevelOffsets[character] - SaveWriter::IntPropertyHeader("Level"));
    writer.IntProperty("Level", recipe.levels[character]);
    writer.IntProperty("HP", static_cast<std::int32_t>(300 + random.Below(2000)));
    writer.IntProperty("MP", static_cast<std::int32_t>(100 + random.Below(900)));
    writer.IntProperty("Attack", static_cast<std::int32_t>(20 + random.Below(200)));
    writer.IntProperty("Defence", static_cast<std::int32_t>(20 + random.Below(200)));
    writer.IntProperty("Exp", static_cast<std::int32_t>(random.Below(1000000)));
    writer.StrProperty("Name", "Hero" + std::to_string(character + 1));
  }
  endList();

  // The inventory, whose list the bag follows.
  writer.IntProperty("BagSize", static_cast<std::int32_t>(recipe.bag.size()));
  if (recipe.dataBeforeBag > 0) OtherData(writer, random, recipe.dataBeforeBag, false);
  // A fourth "None" is still due only when markers is 4; its length takes 4 bytes and its
  // characters 4, so its zero lies at the current position plus 8.
  if (markersLeft > 0) facts.anchor = static_cast<std::int64_t>(writer.Position()) + 8;
  endList();
  // Without a fourth marker, a lone zero byte still ends the string before the records.
  if (recipe.markers < 4) writer.Bytes("", 1);  // the string before the bag still ends
  for (const SaveBagEntry& entry : recipe.bag) {
    std::string record = BagRecordBytes(entry);
    writer.Bytes(record.data(), record.size());
  }

  if (recipe.otherDataAfterBag) {
    // A name of another length than "BagItems" ends the bag.
    writer.IntProperty("Equipment", 6);
    bool markers = recipe.markers >= 4;
    if (markers) writer.EndOfList();
    // At least 2048 bytes of other data follow, and a larger recipe.size fills the file up to it:
    // at position 2000 with size 0 the file ends at 4048.
    std::uint64_t least = writer.Position() + 2048;
    std::uint64_t end = recipe.size > least ? recipe.size : least;
    OtherData(writer, random, end - writer.Position(), markers);
  }
  writer.Flush();
  // The size is the intended one even if the sink stopped early.
  facts.size = writer.Position();
  return facts;
}

std::string MakeSave(const SaveRecipe& recipe, SaveFacts* facts) {
  std::string bytes;
  SaveFacts made = WriteSave(recipe, [&bytes](const char* piece, std::size_t count) {
    bytes.append(piece, count);
    return true;
  });
  if (facts != nullptr) *facts = made;
  return bytes;
}
