// Fuzzes the window description reader and, for each stream it accepts, the writer and
// the property blocks of its units: no crash, no read outside the input (ASan), no
// allocation sized by a count, and writing what was read reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "description/description.h"
#include "description/property_blocks.h"
#include "tests/fuzz/allocation_watch.h"
#include "tests/support/stored_blocks.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<WindowRecord> windows;
  std::vector<std::uint8_t> written;
  {
    AllocationWatch watch;
    DescriptionError error = ReadWindowDescription({data, size}, windows);
    CheckAllocations(watch, size);
    Require(!error.Failed() || windows.empty(), "an error leaves no windows");
    Require(!error.Failed() || error.position <= size, "error positions lie inside the input");
    if (error.Failed()) return 0;
  }

  // Entries may lie in any order with gaps; the writer closes them up, so the written
  // stream is no longer than the input and reads back to itself.
  Require(!WriteWindowDescription(windows, written).Failed(), "what was read can be written");
  Require(written.size() <= size, "writing does not grow the stream");
  std::vector<WindowRecord> reread;
  Require(!ReadWindowDescription({written.data(), written.size()}, reread).Failed(), "what was written reads");
  std::vector<std::uint8_t> rewritten;
  Require(!WriteWindowDescription(reread, rewritten).Failed() && rewritten == written, "writing is stable");

  RelocateHandlers(windows, data, static_cast<std::uint32_t>(size / 8));
  for (const WindowRecord& window : windows) {
    for (const UnitRecord& unit : window.units) {
      const PropertyBlockType* type = FindStoredBlockType(unit.typeId);
      if (type == nullptr) continue;
      AllocationWatch watch;
      type->check(PropertyBlockOf(unit));
      CheckAllocations(watch, unit.propertyBlock.size());
    }
  }
  return 0;
}
