/*
 * Routes every allocation, resize and release through one replaceable heap of three function
 * pointers, and treats one registered range of constant data as blocks that are handed around but
 * never freed. A failed checked allocation or resize ends the program through the run-time error
 * report, so AllocMemory and ResizeMemory never return null; only AllocMemoryUnchecked can.
 */
#include "base/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/runtime_error.h"

namespace {

// UseMemoryHeap replaces all three pointers at once, so a block made before a switch is later
// resized and released through the new heap's functions.
MemoryHeap heap = {std::malloc, std::realloc, std::free};

// Null until RegisterConstantDataBlock; the range is half-open, and registering again replaces it.
const unsigned char* constantStart = nullptr;
const unsigned char* constantEnd = nullptr;

[[noreturn]] void ReportAllocationFailure(std::size_t size) {
  char message[64];
  // "分配 %d 字节内存失败!"
  std::snprintf(message, sizeof message,
                "\xB7\xD6\xC5\xE4 %zu \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!", size);
  ReportRuntimeErrorMessage(message);
}

}  // namespace

void UseMemoryHeap(const MemoryHeap& newHeap) { heap = newHeap; }

void RegisterConstantDataBlock(const void* start, std::size_t length) {
  constantStart = static_cast<const unsigned char*>(start);
  constantEnd = constantStart + length;
}

bool IsInConstantDataBlock(const void* block) {
  auto* byte = static_cast<const unsigned char*>(block);
  return constantStart != nullptr && byte >= constantStart && byte < constantEnd;
}

void* AllocMemoryUnchecked(std::size_t size) {
  // A zero-byte request still gets a block of its own, as the process heap gives one.
  return heap.allocate(size == 0 ? 1 : size);
}

void* AllocMemory(std::size_t size) {
  void* block = AllocMemoryUnchecked(size);
  if (block == nullptr) ReportAllocationFailure(size);
  return block;
}

void* ResizeMemory(void* block, std::size_t size) {
  if (block == nullptr) return AllocMemory(size);
  if (IsInConstantDataBlock(block)) {
    void* copy = AllocMemory(size);
    auto* literal = static_cast<const unsigned char*>(block);
    // Only the bytes left before the block's end are copied: a literal 10 bytes before the end
    // resized to 50 copies 10 and leaves the other 40 as allocated.
    std::size_t available = static_cast<std::size_t>(constantEnd - literal);
    std::memcpy(copy, literal, size < available ? size : available);
    return copy;
  }
  void* moved = heap.reallocate(block, size == 0 ? 1 : size);
  if (moved == nullptr) ReportAllocationFailure(size);
  return moved;
}

void FreeMemory(void* block) {
  // The heap never made a literal, so it must not release one.
  if (block == nullptr || IsInConstantDataBlock(block)) return;
  heap.release(block);
}
