#pragma once
// Replacing a run of bytes of an open file by a run of another length: the rest of the
// file moves once, through one heap buffer, whatever the difference in length. The one
// routine behind FileInsertBytes, FileDeleteBytes and the editor's bag replacement.
#include <cstddef>
#include <cstdint>

#include "commands/file_system.h"

// Big enough that a move costs few system calls, small enough that memory does not grow
// with the file.
constexpr std::size_t kFileMoveBlockSize = std::size_t{1} << 20;

enum class SpliceResult {
  kDone,
  kFailedRestored,  // the file is byte for byte as it was
  kFailedChanged,   // the system refused even the writes that would have put it back
};

// How far a failed splice is taken back.
enum class SpliceUndo {
  // All of it: the moved bytes go back, the removed ones return (when they were kept) and
  // the file gets its old length.
  kWhole,
  // Only while no byte of the rest has moved: the growth is cut off again. Once bytes have
  // moved, those beyond the old end may be the only copy of some old ones, so the file is
  // left as the failure found it.
  kUntilTailMoves,
};

// One run of bytes to insert; a splice inserts its pieces one after another.
struct SplicePiece {
  const void* bytes;
  std::size_t count;
};

struct Splice {
  std::int64_t at = 0;
  std::int64_t removed = 0;
  const SplicePiece* pieces = nullptr;
  int pieceCount = 0;
  std::size_t blockSize = kFileMoveBlockSize;
  // Removed runs up to this length are kept in memory so that kWhole can return them.
  std::size_t undoLimit = kFileMoveBlockSize;
  SpliceUndo undo = SpliceUndo::kWhole;
  // Every block and piece is read back after its write and compared; a difference counts
  // as a failed write.
  bool readBack = false;
  // The caller flushes the file once the splice is done: every block starts on its way to
  // the disk as soon as it is written, so that the disk works while the next one moves.
  bool flushAfter = false;
};

// Replaces splice.removed bytes at splice.at by the pieces. A file that grows is first
// extended to its final length, so a full disk stops the work before any old byte has
// moved. A range outside the file changes nothing and answers kFailedRestored. The
// position is left anywhere: the callers set it.
SpliceResult SpliceFile(const FileSystem& system, FileHandle file, const Splice& splice);

// The same on a file number of the file commands, with one inserted run.
SpliceResult ReplaceFileBytes(int file, std::int64_t at, std::int64_t removed, const std::uint8_t* inserted,
                              std::size_t insertedCount, std::size_t blockSize = kFileMoveBlockSize,
                              std::size_t undoLimit = kFileMoveBlockSize, bool readBack = false,
                              bool flushAfter = false);
