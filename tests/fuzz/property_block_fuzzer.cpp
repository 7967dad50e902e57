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

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

bool AnyForm(ByteSpan) { return true; }

// A list count may be stored in the long form although it is below 0xFFFF; the writer
// uses the short form for it, so such a block does not come back byte for byte.
bool ListCountInShortForm(ByteSpan block) {
  ByteReader reader(block);
  reader.Skip(4 + 8 * 4);
  reader.Skip(reader.ReadUint32());  // Font
  reader.Skip(reader.ReadUint32());  // ItemData
  return !(reader.ReadUint16() == 0xFFFF && reader.ReadUint32() < 0xFFFF);
}

template <typename Properties, DescriptionError (*Decode)(ByteSpan, Properties&),
          DescriptionError (*Encode)(const Properties&, Bytes&), bool (*WriterForm)(ByteSpan) = AnyForm>
void RoundTrip(ByteSpan block) {
  Properties properties;
  {
    AllocationWatch watch;
    DescriptionError error = Decode(block, properties);
    CheckAllocations(watch, block.size);
    Require(!error.Failed() || error.position <= block.size, "error positions lie inside the block");
    if (error.Failed()) return;
  }
  Bytes encoded;
  Require(!Encode(properties, encoded).Failed(), "what was decoded can be encoded");
  Properties again;
  Require(!Decode({encoded.data(), encoded.size()}, again).Failed(), "what was encoded decodes");
  Bytes reencoded;
  Require(!Encode(again, reencoded).Failed() && reencoded == encoded, "encoding is stable");

  ByteReader version(block);
  if (version.ReadUint32() == Properties::kHighestVersion && !version.Failed() && WriterForm(block)) {
    Require(encoded.size() <= block.size && std::memcmp(encoded.data(), block.data, encoded.size()) == 0,
            "a block of the highest version encodes to its own bytes");
  }
}

using RoundTripRoutine = void (*)(ByteSpan block);
// In the order of kPropertyBlockTypes, which the seeds' first byte follows.
const RoundTripRoutine kRoundTrips[] = {
    RoundTrip<WindowProperties, DecodeWindowProperties, EncodeWindowProperties>,
    RoundTrip<EditBoxProperties, DecodeEditBoxProperties, EncodeEditBoxProperties>,
    RoundTrip<ListBoxProperties, DecodeListBoxProperties, EncodeListBoxProperties, ListCountInShortForm>,
    RoundTrip<CommonDlgProperties, DecodeCommonDlgProperties, EncodeCommonDlgProperties>,
    RoundTrip<PicBtnProperties, DecodePicBtnProperties, EncodePicBtnProperties>,
    RoundTrip<TransLabelProperties, DecodeTransLabelProperties, EncodeTransLabelProperties>,
    RoundTrip<SuperBtnProperties, DecodeSuperBtnProperties, EncodeSuperBtnProperties>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t type = data[0] % std::size(kRoundTrips);
  kRoundTrips[type]({data + 1, size - 1});
  return 0;
}
