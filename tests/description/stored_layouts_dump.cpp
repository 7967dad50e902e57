// Prints the stored layout of every type that has a block of its own, as the program's
// tables state it, for stored_layouts_test.py to hold the description tool's copy against.
//   type <id in hex> <name> <highest version>
//   field <name> <kind> <since version> <default>
// A default is a decimal number, or x and the hex of a text or byte block, or r and the
// rows' hex joined by commas.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/stored_blocks.h"

namespace {

const char* KindName(StoredKind kind) {
  switch (kind) {
    case StoredKind::kInteger: return "integer";
    case StoredKind::kWord: return "word";
    case StoredKind::kCharacter: return "character";
    case StoredKind::kText: return "text";
    case StoredKind::kBytes: return "bytes";
    case StoredKind::kRows: return "rows";
  }
  return "unknown";
}

std::string Hex(const void* data, std::size_t size) {
  std::string text;
  char digits[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<const unsigned char*>(data)[i]);
    text += digits;
  }
  return text;
}

std::string DefaultText(StoredKind kind, const StoredValue& value) {
  switch (kind) {
    case StoredKind::kText: return "x" + Hex(value.text.data(), value.text.size());
    case StoredKind::kBytes: return "x" + Hex(value.bytes.data(), value.bytes.size());
    case StoredKind::kRows: {
      std::string text = "r";
      for (std::size_t i = 0; i < value.rows.size(); ++i) {
        text += (i == 0 ? "" : ",") + Hex(value.rows[i].data(), value.rows[i].size());
      }
      return text;
    }
    default: return std::to_string(value.number);
  }
}

}  // namespace

int main() {
  for (const PropertyBlockType* type : kStoredBlockTypes) {
    StoredValues defaults;
    if (type->decode({}, defaults).Failed() || defaults.size() != type->fieldCount) {
      std::fprintf(stderr, "%s: the defaults do not decode field by field\n", type->name);
      return 1;
    }
    std::printf("type %08X %s %u\n", static_cast<unsigned>(type->typeId), type->name,
                static_cast<unsigned>(type->highestVersion));
    for (std::size_t i = 0; i < type->fieldCount; ++i) {
      const StoredFieldShape shape = type->fieldShape(i);
      std::printf("field %s %s %u %s\n", shape.name, KindName(shape.kind), static_cast<unsigned>(shape.sinceVersion),
                  DefaultText(shape.kind, defaults[i]).c_str());
    }
  }
  return 0;
}
