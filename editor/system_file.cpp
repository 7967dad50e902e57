// Files of the seam by handle, copied and hashed whole.
#include "editor/system_file.h"

#include <vector>

#include "editor/content_hash.h"

namespace {

// The seam is looked up on every call, not kept, so each open, read or write here uses whichever
// file system is current at that moment.
const FileSystem& System() { return CurrentFileSystem(); }

}  // namespace

// The file is opened with kShareReadWrite, so other opens of the same file may still read and
// write it. A failed open leaves kNoFileHandle, which IsOpen reports.
SystemFile::SystemFile(const std::string& path, int mode)
    : handle_(System().open(path.c_str(), mode, kShareReadWrite)) {}

SystemFile SystemFile::New(const std::string& path) {
  // The removal's result is ignored, so a path with nothing there is no error. The open that
  // follows creates the file.
  System().removeFile(path.c_str());
  return SystemFile(path, kOpenNewToWrite);
}

// The moved-from object gets kNoFileHandle, so only one destructor closes the handle.
SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFileHandle; }

SystemFile::~SystemFile() {
  if (handle_ != kNoFileHandle) System().close(handle_);
}

FileHandle SystemFile::Release() {
  FileHandle handle = handle_;
  handle_ = kNoFileHandle;
  return handle;
}

void SystemFile::Close() {
  if (handle_ != kNoFileHandle) System().close(handle_);
  handle_ = kNoFileHandle;
}

bool SystemFile::FlushAndClose() {
  // The close happens even when the flush failed. Only the flush's result is reported.
  bool flushed = System().flush(handle_);
  System().close(handle_);
  handle_ = kNoFileHandle;
  return flushed;
}

CopyOutcome StreamFile(FileHandle from, FileHandle to) {
  const FileSystem& system = System();
  CopyOutcome outcome{false, 0, std::string()};
  // Both handles are rewound first, so a file read or written before is still hashed and copied
  // whole. A failed seek returns done as false.
  if (!system.seek(from, 0, kSeekFromStart, nullptr)) return outcome;
  if (to != kNoFileHandle && !system.seek(to, 0, kSeekFromStart, nullptr)) return outcome;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  ContentHash hash;
  for (;;) {
    std::size_t got = 0;
    if (!system.read(from, buffer.data(), buffer.size(), &got)) return outcome;
    // A read of zero bytes is the end of the file.
    if (got == 0) break;
    hash.Add(buffer.data(), got);
    if (to != kNoFileHandle && !system.write(to, buffer.data(), got)) return outcome;
    outcome.length += static_cast<std::int64_t>(got);
  }
  outcome.done = true;
  outcome.hash = hash.Hex();
  return outcome;
}

std::string HashOfFile(const std::string& path, int mode, std::int64_t* length) {
  SystemFile file(path, mode);
  if (!file.IsOpen()) return std::string();
  CopyOutcome read = StreamFile(file.Handle(), kNoFileHandle);
  // On a failed read the length is the count up to the failure, and the hash is empty.
  if (length != nullptr) *length = read.length;
  return read.done ? read.hash : std::string();
}

std::string CopyInto(FileHandle from, FileHandle target) {
  CopyOutcome copied = StreamFile(from, target);
  // setLength cuts the target to the copied length, so an older, longer target leaves no tail: a
  // 10-byte target given a 4-byte source ends at 4 bytes. Empty text means failure.
  if (!copied.done || !System().setLength(target, copied.length) || !System().flush(target)) return std::string();
  return copied.hash;
}

std::string CopyInto(const std::string& source, FileHandle target) {
  SystemFile from(source, kOpenPlainToRead);
  return from.IsOpen() ? CopyInto(from.Handle(), target) : std::string();
}

std::string HashOfOpenFile(FileHandle handle) {
  CopyOutcome read = StreamFile(handle, kNoFileHandle);
  return read.done ? read.hash : std::string();
}
