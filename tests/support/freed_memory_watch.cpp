// Linked into a test program, this replaces the global operator new and delete: a freed
// block is filled with a pattern and held back for a while before it is given back, and
// a block whose pattern has changed by then was written after it was freed. Code that
// touches a control's state after a handler destroyed the window shows up this way.
#include "tests/support/freed_memory_watch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char kFreedPattern = 0xA5;
constexpr std::size_t kHeldBlocks = 512;
// Room before each block for its size, keeping the block aligned as malloc aligns it.
constexpr std::size_t kHeader = 16;

struct HeldBlock {
  unsigned char* start = nullptr;  // the header
  std::size_t size = 0;            // bytes after the header
};

SRWLOCK lock = SRWLOCK_INIT;
HeldBlock held[kHeldBlocks];
std::size_t nextSlot = 0;
bool writtenAfterFree = false;

bool Intact(const HeldBlock& block) {
  for (std::size_t i = 0; i < block.size; ++i)
    if (block.start[kHeader + i] != kFreedPattern) return false;
  return true;
}

void GiveBack(HeldBlock& block) {
  if (block.start == nullptr) return;
  if (!Intact(block)) writtenAfterFree = true;
  std::free(block.start);
  block = {};
}

void* Allocate(std::size_t size) {
  auto* start = static_cast<unsigned char*>(std::malloc(kHeader + (size != 0 ? size : 1)));
  if (start == nullptr) throw std::bad_alloc();
  std::memcpy(start, &size, sizeof size);
  return start + kHeader;
}

void Free(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* start = static_cast<unsigned char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, start, sizeof size);
  std::memset(start + kHeader, kFreedPattern, size);
  AcquireSRWLockExclusive(&lock);
  GiveBack(held[nextSlot]);
  held[nextSlot] = {start, size};
  nextSlot = (nextSlot + 1) % kHeldBlocks;
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace

bool FreedMemoryWasWritten() {
  AcquireSRWLockExclusive(&lock);
  bool written = writtenAfterFree;
  for (const HeldBlock& block : held)
    if (block.start != nullptr && !Intact(block)) written = true;
  ReleaseSRWLockExclusive(&lock);
  return written;
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
