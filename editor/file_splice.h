#pragma once
// Replacing a run of bytes in the middle of an open file by a run of another length, on
// the file commands: the rest of the file moves once, in large blocks, whatever the
// difference in length.
#include <cstddef>
#include <cstdint>

// Big enough that a move costs few system calls, small enough that memory does not grow
// with the file.
constexpr std::size_t kFileMoveBlockSize = std::size_t{1} << 20;

enum class SpliceResult {
  kDone,
  kFailedRestored,  // the file is byte for byte as it was
  kFailedChanged,   // the system refused even the writes that would have put it back
};

// Replaces `removed` bytes at `at` by the inserted bytes. A file that grows is first
// extended to its final length, so a full disk stops the work before any old byte has
// moved; after any failure the moved bytes go back and the file gets its old length.
// The removed bytes are kept in memory for that when they are at most `undoLimit` long;
// longer runs are replaced without that guarantee.
SpliceResult ReplaceFileBytes(int file, std::int64_t at, std::int64_t removed, const std::uint8_t* inserted,
                              std::size_t insertedCount, std::size_t blockSize = kFileMoveBlockSize,
                              std::size_t undoLimit = kFileMoveBlockSize);
