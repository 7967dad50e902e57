// Fuzzes the property block of each type: the first byte picks the type, the rest is
// the block. No crash, no read outside the block, no allocation sized by a count; a
// block that decodes encodes to a block that decodes to the same, and a block of the
// type's highest version in the writer's own form encodes to its own bytes (up to
// any bytes after its fields).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "description/property_blocks.h"
#include "tests/fuzz/allocation_watch.h"
#include "tests/support/stored_blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// A list count may be stored in the long form although it is below 0xFFFF; the writer
// uses the short form for it, so such a block does not come back byte for byte.
bool ListCountInShortForm(ByteSpan block) {
  ByteReader reader(block);
  reader.Skip(4 + 8 * 4);
  reader.Skip(reader.ReadUint32());  // Font
  reader.Skip(reader.ReadUint32());  // ItemData
  return !(reader.ReadUint16() == 0xFFFF && reader.ReadUint32() < 0xFFFF);
}

bool InWriterForm(const PropertyBlockType& type, ByteSpan block) {
  return type.typeId != kListBoxTypeId || ListCountInShortForm(block);
}

void RoundTrip(const PropertyBlockType& type, ByteSpan block) {
  {
    AllocationWatch watch;
    DescriptionError error = type.check(block);
    CheckAllocations(watch, block.size);
    Require(!error.Failed() || error.position <= block.size, "error positions lie inside the block");
    if (error.Failed()) return;
  }
  StoredValues values;
  Require(!type.decode(block, values).Failed(), "the values of a valid block can be read");
  Bytes encoded;
  Require(!type.encode(values, encoded).Failed(), "what was decoded can be encoded");
  StoredValues again;
  Require(!type.decode({encoded.data(), encoded.size()}, again).Failed(), "what was encoded decodes");
  Bytes reencoded;
  Require(!type.encode(again, reencoded).Failed() && reencoded == encoded, "encoding is stable");

  ByteReader version(block);
  if (version.ReadUint32() == type.highestVersion && !version.Failed() && InWriterForm(type, block)) {
    Require(encoded.size() <= block.size && std::memcmp(encoded.data(), block.data, encoded.size()) == 0,
            "a block of the highest version encodes to its own bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t type = data[0] % std::size(kStoredBlockTypes);
  RoundTrip(*kStoredBlockTypes[type], {data + 1, size - 1});
  return 0;
}
