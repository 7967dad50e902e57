#pragma once
// A file of the seam held by its handle, and the copy and hash of a whole file streamed
// block by block: what the backup, the history and the journal read and write with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/file_system.h"

// Files are copied and hashed in blocks of this size: below the allocator's threshold for
// fresh pages, so a block reuses memory the process has touched before. A fresh megabyte
// cost a page fault per 4 KiB on every edit, more than the extra reads of smaller blocks.
constexpr std::size_t kCopyBlockSize = std::size_t{64} << 10;

// A handle of the seam, closed when it goes. Shared with every other open.
class SystemFile {
 public:
  SystemFile(const std::string& path, int mode);
  // A new file under `path`: a stale one, or a link there, goes first.
  static SystemFile New(const std::string& path);
  SystemFile(SystemFile&& other) noexcept;
  ~SystemFile();
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  bool IsOpen() const { return handle_ != kNoFileHandle; }
  FileHandle Handle() const { return handle_; }
  // The handle, no longer closed here.
  FileHandle Release();
  void Close();
  // Flushes and closes, telling whether both worked.
  bool FlushAndClose();

 private:
  FileHandle handle_;
};

struct CopyOutcome {
  bool done;
  std::int64_t length;
  std::string hash;
};

// Reads `from` from its start to its end, hashing, and writes every block to `to` when
// there is one. Leaves both positions at the end.
CopyOutcome StreamFile(FileHandle from, FileHandle to);
// The hash of the file at a path, or empty when it cannot be read.
std::string HashOfFile(const std::string& path, int mode, std::int64_t* length = nullptr);
// The hash of the open file from its start, or empty.
std::string HashOfOpenFile(FileHandle handle);
// Copies the open `from` into the open `target` from its start, cuts it there and flushes
// it; answers the hash of what was copied, or empty.
std::string CopyInto(FileHandle from, FileHandle target);
// The same from the plain file at `source`.
std::string CopyInto(const std::string& source, FileHandle target);
