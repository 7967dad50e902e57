// The Win32 side of the file-system seam: names arrive as GBK texts and go to the wide
// API, so that they mean the same whatever the system's own code page is.
#include <windows.h>

#include <string>

#include "base/text_conversion.h"
#include "commands/file_system.h"

namespace {

// Indexed by mode 1..6 and share 1..4.
constexpr DWORD kModeAccess[] = {0, GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                 GENERIC_WRITE, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
constexpr DWORD kModeDisposition[] = {0, OPEN_EXISTING, OPEN_EXISTING, OPEN_EXISTING,
                                      CREATE_ALWAYS, OPEN_ALWAYS, OPEN_ALWAYS};
constexpr DWORD kShareMode[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_WRITE, FILE_SHARE_READ, 0};

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// No call moves more than this at once, so that a count always fits a DWORD.
constexpr std::size_t kLargestTransfer = 1u << 30;

FileHandle Open(const char* name, int mode, int share) {
  std::wstring wideName = WideFromGbk(name);
  if (wideName.empty()) return kNoFileHandle;
  // Windows never opens a read-only file for writing; Wine running as root would, so the
  // attribute is checked here too.
  DWORD attributes = GetFileAttributesW(wideName.c_str());
  if ((kModeAccess[mode] & GENERIC_WRITE) != 0 && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return kNoFileHandle;
  HANDLE file = CreateFileW(wideName.c_str(), kModeAccess[mode], kShareMode[share], nullptr, kModeDisposition[mode],
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFileHandle : reinterpret_cast<FileHandle>(file);
}

bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(count - done < kLargestTransfer ? count - done : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(HandleOf(file), bytes + done, chunk, &got, nullptr)) return false;
    if (got == 0) break;
    done += got;
  }
  *bytesRead = done;
  return true;
}

bool Write(FileHandle file, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(count - done < kLargestTransfer ? count - done : kLargestTransfer);
    DWORD put = 0;
    if (!WriteFile(HandleOf(file), bytes + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  constexpr DWORD kMoveMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance, moved;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(HandleOf(file), distance, &moved, kMoveMethod[origin])) return false;
  if (position != nullptr) *position = moved.QuadPart;
  return true;
}

bool Length(FileHandle file, std::int64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return false;
  *length = size.QuadPart;
  return true;
}

bool SetLength(FileHandle file, std::int64_t length) {
  return Seek(file, length, kSeekFromStart, nullptr) && SetEndOfFile(HandleOf(file));
}

bool Flush(FileHandle file) { return FlushFileBuffers(HandleOf(file)) != FALSE; }

void Close(FileHandle file) { CloseHandle(HandleOf(file)); }

bool MakeDirectory(const char* path) {
  std::wstring widePath = WideFromGbk(path);
  return !widePath.empty() && CreateDirectoryW(widePath.c_str(), nullptr);
}

bool CopyFileReplacing(const char* source, const char* destination) {
  std::wstring wideSource = WideFromGbk(source), wideDestination = WideFromGbk(destination);
  return !wideSource.empty() && !wideDestination.empty() &&
         CopyFileW(wideSource.c_str(), wideDestination.c_str(), FALSE);
}

constexpr FileSystem kWin32FileSystem = {Open, Read, Write, Seek, Length, SetLength, Flush, Close, MakeDirectory,
                                         CopyFileReplacing};

}  // namespace

const FileSystem& PlatformFileSystem() { return kWin32FileSystem; }
