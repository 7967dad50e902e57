#pragma once
// Frame memory: every block that carries a value between the program, the commands
// and the frame comes from one heap through these three operations. Literals live in
// the constant data block, so they can be handed around like blocks without being freed.
#include <cstddef>

// A failed allocation is the run-time error "分配 %d 字节内存失败!"; never null.
void* AllocMemory(std::size_t size);
// Null allocates; a literal is copied out of the constant data block; else the block may move.
void* ResizeMemory(void* block, std::size_t size);
// Null and literals are ignored.
void FreeMemory(void* block);
// The unchecked allocation of request 2024: null on failure.
void* AllocMemoryUnchecked(std::size_t size);

void RegisterConstantDataBlock(const void* start, std::size_t length);
bool IsInConstantDataBlock(const void* block);

// The heap behind the three operations; the frame installs the process heap at start.
struct MemoryHeap {
  void* (*allocate)(std::size_t size);
  void* (*reallocate)(void* block, std::size_t size);
  void (*release)(void* block);
};
void UseMemoryHeap(const MemoryHeap& heap);
