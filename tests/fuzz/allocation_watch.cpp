/*
 * Installs the sanitizer's allocation hooks on the first AllocationWatch built, and records the
 * largest single block asked for while any watch is alive. The check functions compare that
 * largest size with a bound and abort the process with a message when it is passed. They also fold
 * the size-to-input ratio into a worst ratio kept for the whole run, which is printed at exit.
 * Every watch shares one count: building a watch resets it to zero, and destroying any watch stops
 * recording for all of them.
 */
#include "tests/fuzz/allocation_watch.h"

#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool watching = false;
std::size_t largest = 0;
double worstRatio = 0;  // largest allocation per input byte, over the whole run

void ReportWorstRatio() {
  std::fprintf(stderr, "allocation watch: largest allocation %.2f times its input\n", worstRatio);
}

// Called by the sanitizer's allocator for every allocation, however it was made.
void OnAllocation(const volatile void*, std::size_t size) {
  if (watching && size > largest) largest = size;
}

void OnRelease(const volatile void*) {}

void NoteRatio(std::size_t size, std::size_t inputSize) {
  // Empty inputs are left out of the ratio, since dividing by zero would spoil the run-wide worst.
  if (inputSize != 0 && static_cast<double>(size) / static_cast<double>(inputSize) > worstRatio) {
    worstRatio = static_cast<double>(size) / static_cast<double>(inputSize);
  }
}

}  // namespace

AllocationWatch::AllocationWatch() {
  // The static runs its initialiser only on the first construction, so the hooks and the exit
  // report are installed once. A later watch reuses the stored result and aborts again if that
  // first install failed.
  static bool installed = (__sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0 &&
                           std::atexit(ReportWorstRatio) == 0);
  if (!installed) {
    std::fprintf(stderr, "allocation watch: the sanitizer took no hook\n");
    std::abort();
  }
  largest = 0;
  watching = true;
}

AllocationWatch::~AllocationWatch() { watching = false; }

std::size_t AllocationWatch::Largest() const { return largest; }

void CheckAllocations(const AllocationWatch& watch, std::size_t inputSize) {
  const std::size_t size = watch.Largest();
  NoteRatio(size, inputSize);
  if (size > kAllocationFactor * inputSize + kAllocationSlack) {
    std::fprintf(stderr, "allocation of %zu bytes for an input of %zu bytes\n", size, inputSize);
    std::abort();
  }
}

void CheckAllocationsWithin(const AllocationWatch& watch, std::size_t inputSize, std::size_t limit) {
  NoteRatio(watch.Largest(), inputSize);
  if (watch.Largest() > limit) {
    std::fprintf(stderr, "allocation of %zu bytes over the limit of %zu\n", watch.Largest(), limit);
    std::abort();
  }
}
