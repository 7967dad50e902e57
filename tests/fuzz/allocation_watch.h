#pragma once
// Watches the largest single allocation made while a fuzz input is handled, so a
// target can check that no count read from the input sized an allocation: every
// block the reader asks for must stay within a small multiple of the input.
#include <cstddef>

struct AllocationWatch {
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  std::size_t Largest() const;
};

// In-memory records are bigger than their shortest stored form (a unit record takes
// a few hundred bytes against 55 stored ones), so the bound is this multiple of the
// input plus a little room for fixed-size starts.
constexpr std::size_t kAllocationFactor = 16;
constexpr std::size_t kAllocationSlack = 4096;

// Aborts with a message when an allocation broke the bound.
void CheckAllocations(const AllocationWatch& watch, std::size_t inputSize);

// Aborts with a message when an allocation was larger than `limit`: for decoders whose
// output may rightly be many times their input, bounded by what the input may claim.
void CheckAllocationsWithin(const AllocationWatch& watch, std::size_t inputSize, std::size_t limit);
