// The Win32 side of the file-system seam: names arrive as GBK texts and go to the wide
// API, so that they mean the same whatever the system's own code page is.
#include <windows.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "base/text_conversion.h"
#include "commands/file_system.h"

namespace {

// Indexed by mode 1..6 and share 1..4.
constexpr DWORD kModeAccess[] = {0, GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                 GENERIC_WRITE, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE, GENERIC_READ,
                                 GENERIC_READ | GENERIC_WRITE};
// Indexed by mode like kModeAccess, so each mode gets both an access and a disposition: mode 4
// creates or empties the file (CREATE_ALWAYS), modes 5 and 6 open it or create it (OPEN_ALWAYS),
// and mode 7 succeeds only if no file exists yet (CREATE_NEW).
constexpr DWORD kModeDisposition[] = {0, OPEN_EXISTING, OPEN_EXISTING, OPEN_EXISTING, CREATE_ALWAYS,
                                      OPEN_ALWAYS, OPEN_ALWAYS, CREATE_NEW, OPEN_EXISTING, OPEN_EXISTING};
// Slot 0 is unused: share 1 lets others read and write, share 2 lets them only write, share 3 only
// read, and share 4 nothing.
constexpr DWORD kShareMode[] = {0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SHARE_WRITE, FILE_SHARE_READ, 0};

// A FileHandle carries the HANDLE value itself, as Open produces it by the reverse cast; no table
// stands between them.
HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Each thread sees only its own last failure, and a success does not reset it, so LastError means
// something only right after a call has returned false or kNoFileHandle.
thread_local FileErrorKind latestFailure = FileErrorKind::kNone;
// Holds UTF-8 full paths of files that ListFolder could not name in GBK. It grows on the listing
// thread until TakeSkippedFolderEntries swaps it out.
thread_local std::vector<std::string> skippedEntries;

// A bad name or an unreachable network path counts as not found. Any code not listed here becomes
// kOther.
FileErrorKind KindOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return FileErrorKind::kNotFound;
    case ERROR_DIRECTORY:
      return FileErrorKind::kIsFolder;
    case ERROR_ACCESS_DENIED:
      return FileErrorKind::kPermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileErrorKind::kInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
#ifdef ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_DISK_QUOTA_EXCEEDED:
#endif
      return FileErrorKind::kDiskFull;
    case ERROR_WRITE_PROTECT:
      return FileErrorKind::kReadOnlyFileSystem;
    case ERROR_FILE_TOO_LARGE:
      return FileErrorKind::kFileTooLarge;
    default:
      return FileErrorKind::kOther;
  }
}

// Every failing routine passes through here, so the kind is that of the call that failed.
bool Failed(FileErrorKind kind) {
  latestFailure = kind;
  return false;
}
bool FailedWithLastError() { return Failed(KindOf(GetLastError())); }

FileErrorKind LastError() { return latestFailure; }

// Opening a folder as a file answers "access denied"; the attributes tell the two apart.
FileErrorKind KindOfOpenFailure(DWORD error, DWORD attributes) {
  // Example: opening a folder for writing fails with ERROR_ACCESS_DENIED and its attributes carry
  // FILE_ATTRIBUTE_DIRECTORY, so the result is kIsFolder; a plain file denied the same way stays
  // kPermissionDenied.
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return FileErrorKind::kIsFolder;
  return KindOf(error);
}

// No call moves more than this at once, so that a count always fits a DWORD.
constexpr std::size_t kLargestTransfer = 1u << 30;

FileHandle Open(const char* name, int mode, int share) {
  std::wstring wideName = WideFromGbk(name);
  // Empty input, or a name that does not convert, is reported as not found without calling the
  // system.
  if (wideName.empty()) {
    Failed(FileErrorKind::kNotFound);
    return kNoFileHandle;
  }
  // Windows never opens a read-only file for writing; Wine running as root would, so the
  // attribute is checked here too.
  DWORD attributes = GetFileAttributesW(wideName.c_str());
  // A missing file passes this check, so the creating modes can still make it. A read-only folder
  // also passes, so CreateFileW refuses it and KindOfOpenFailure reports kIsFolder.
  if ((kModeAccess[mode] & GENERIC_WRITE) != 0 && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY) {
    Failed(FileErrorKind::kPermissionDenied);
    return kNoFileHandle;
  }
  // In these three modes a reparse point is refused from its attributes, and
  // FILE_FLAG_OPEN_REPARSE_POINT makes CreateFileW open a link itself rather than the file it
  // points to.
  bool noLink = mode == kOpenNewToWrite || mode == kOpenPlainToRead || mode == kOpenPlainToReadWrite;
  if (noLink && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    Failed(FileErrorKind::kNotRegularFile);
    return kNoFileHandle;
  }
  // Example: mode 7 with share 4 asks for GENERIC_WRITE, CREATE_NEW and no sharing, so the open
  // fails if the name already exists or if another handle holds the file.
  HANDLE file = CreateFileW(wideName.c_str(), kModeAccess[mode], kShareMode[share], nullptr, kModeDisposition[mode],
                            FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Failed(KindOfOpenFailure(GetLastError(), attributes));
    return kNoFileHandle;
  }
  // A pipe or a device named like a file is no file.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    // The handle is closed before the failure is recorded, so a refused pipe or device leaves
    // nothing open.
    CloseHandle(file);
    Failed(FileErrorKind::kNotRegularFile);
    return kNoFileHandle;
  }
  return reinterpret_cast<FileHandle>(file);
}

bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Example: a 3 GiB request is read in three calls of 1 GiB each.
    DWORD chunk = static_cast<DWORD>(count - done < kLargestTransfer ? count - done : kLargestTransfer);
    DWORD got = 0;
    if (!ReadFile(HandleOf(file), bytes + done, chunk, &got, nullptr)) return FailedWithLastError();
    // Zero bytes means the end of the file: the short count is reported in bytesRead and the call
    // still succeeds.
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
    if (!WriteFile(HandleOf(file), bytes + done, chunk, &put, nullptr)) return FailedWithLastError();
    // A write that succeeds yet moves nothing would otherwise repeat forever, so it is reported as
    // a full disk.
    if (put == 0) return Failed(FileErrorKind::kDiskFull);
    done += put;
  }
  return true;
}

bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  constexpr DWORD kMoveMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER distance, moved;
  distance.QuadPart = offset;
  // origin indexes kMoveMethod directly and must be one of its three values. The new position is
  // stored only when the caller asks for it.
  if (!SetFilePointerEx(HandleOf(file), distance, &moved, kMoveMethod[origin])) return FailedWithLastError();
  if (position != nullptr) *position = moved.QuadPart;
  return true;
}

bool Length(FileHandle file, std::int64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return FailedWithLastError();
  *length = size.QuadPart;
  return true;
}

bool SetLength(FileHandle file, std::int64_t length) {
  // SetEndOfFile cuts or extends the file at the current pointer, so the seek must come first. The
  // pointer is left at the new end.
  return Seek(file, length, kSeekFromStart, nullptr) && (SetEndOfFile(HandleOf(file)) || FailedWithLastError());
}

bool Flush(FileHandle file) { return FlushFileBuffers(HandleOf(file)) != FALSE || FailedWithLastError(); }

void Close(FileHandle file) { CloseHandle(HandleOf(file)); }

bool MakeDirectory(const char* path) {
  std::wstring widePath = WideFromGbk(path);
  if (widePath.empty()) return Failed(FileErrorKind::kNotFound);
  return CreateDirectoryW(widePath.c_str(), nullptr) || FailedWithLastError();
}

bool CopyFileReplacing(const char* source, const char* destination) {
  std::wstring wideSource = WideFromGbk(source), wideDestination = WideFromGbk(destination);
  if (wideSource.empty() || wideDestination.empty()) return Failed(FileErrorKind::kNotFound);
  // FALSE lets the copy replace an existing destination.
  if (CopyFileW(wideSource.c_str(), wideDestination.c_str(), FALSE)) return true;
  // The error is read before GetFileAttributesW, which may change it; the destination's attributes
  // then tell a folder in the way from other refusals.
  DWORD error = GetLastError();
  return Failed(KindOfOpenFailure(error, GetFileAttributesW(wideDestination.c_str())));
}

// Write-through, so that a backup renamed over its old copy is on disk under its name.
bool RenameReplacing(const char* from, const char* to) {
  std::wstring wideFrom = WideFromGbk(from), wideTo = WideFromGbk(to);
  return !wideFrom.empty() && !wideTo.empty() &&
         MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool RemoveFile(const char* path) {
  std::wstring widePath = WideFromGbk(path);
  return !widePath.empty() && DeleteFileW(widePath.c_str());
}

bool MakeOrdinary(const char* path) {
  std::wstring widePath = WideFromGbk(path);
  if (widePath.empty()) return false;
  DWORD attributes = GetFileAttributesW(widePath.c_str());
  // Folders and reparse points are left untouched. Setting FILE_ATTRIBUTE_NORMAL clears every
  // other attribute, read-only included.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  return SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

bool ListFolder(const char* folder, FolderEntryVisitor each, void* context) {
  std::wstring pattern = WideFromGbk(folder);
  if (pattern.empty()) return false;
  // Yields folder\* so that every entry of the folder is matched.
  pattern += L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  // A search that matches nothing counts as an empty listing and succeeds; any other failure
  // returns false.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    std::string name;
    if (!GbkFromWideExactly(found.cFileName, &name)) {
      std::string path;
      Utf8FromWide(pattern.substr(0, pattern.size() - 1) + found.cFileName, &path);
      // A folder may be listed several times over: each file is told of once.
      if (std::find(skippedEntries.begin(), skippedEntries.end(), path) == skippedEntries.end())
        skippedEntries.push_back(path);
      continue;
    }
    // File times count 100 ns from 1601.
    std::int64_t written = (static_cast<std::int64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                           found.ftLastWriteTime.dwLowDateTime;
    std::int64_t length = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    if (!name.empty()) each(context, name.c_str(), length, written / 10000000 - 11644473600LL);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

// Windows has no call that starts writing a range without waiting for it.
void StartFlush(FileHandle, std::int64_t, std::int64_t) {}

bool Identify(const char* path, FileIdentity* identity) {
  std::wstring widePath = WideFromGbk(path);
  if (widePath.empty()) return Failed(FileErrorKind::kNotFound);
  // No access asked: a file open elsewhere without sharing still tells who it is.
  HANDLE file = CreateFileW(widePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailedWithLastError();
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information) != FALSE;
  // The failure is recorded before CloseHandle, which could change the last error; the handle is
  // closed on both paths.
  if (!known) FailedWithLastError();
  CloseHandle(file);
  if (!known) return false;
  *identity = FileIdentity{information.dwVolumeSerialNumber,
                           (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return true;
}

// One byte far past any real end: a lock there keeps the file's bytes free for other handles.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool Lock(FileHandle file, bool wait) {
  OVERLAPPED at{};
  // With Offset left at zero the locked byte sits at 0x7FFFFFFF00000000. The lock belongs to the
  // handle, so a second handle blocks even within this process.
  at.OffsetHigh = kLockOffsetHigh;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(HandleOf(file), flags, 0, 1, 0, &at)) return true;
  DWORD error = GetLastError();
  // A lock held elsewhere under LOCKFILE_FAIL_IMMEDIATELY shows as ERROR_LOCK_VIOLATION; both that
  // and ERROR_IO_PENDING mean kInUse.
  return Failed(error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? FileErrorKind::kInUse : KindOf(error));
}

void Unlock(FileHandle file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  // The byte and length must match those given to Lock, or no lock is released.
  UnlockFileEx(HandleOf(file), 0, 1, 0, &at);
}

// Symbolic links and junctions alike are reparse points.
bool IsLink(const char* path) {
  std::wstring widePath = WideFromGbk(path);
  if (widePath.empty()) return false;
  DWORD attributes = GetFileAttributesW(widePath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool LastWrite(FileHandle file, std::int64_t* ticks) {
  FILETIME written;
  if (!GetFileTime(HandleOf(file), nullptr, nullptr, &written)) return FailedWithLastError();
  *ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  return true;
}

// Aggregate initialization is positional: this order must follow the order in which FileSystem
// declares its members.
constexpr FileSystem kWin32FileSystem = {Open,          Read,           Write,        Seek,         Length,
                                         SetLength,     Flush,          Close,        MakeDirectory, CopyFileReplacing,
                                         RenameReplacing, RemoveFile,   MakeOrdinary, ListFolder,   StartFlush,
                                         LastError,     Identify,       Lock,         Unlock,       IsLink,
                                         LastWrite};

}  // namespace

const FileSystem& PlatformFileSystem() { return kWin32FileSystem; }

std::vector<std::string> TakeSkippedFolderEntries() {
  std::vector<std::string> taken;
  // The swap empties the thread's list, so each skipped path is handed out only once.
  taken.swap(skippedEntries);
  return taken;
}

std::string FullPathOf(const char* path) {
  std::wstring widePath = WideFromGbk(path != nullptr ? path : "");
  if (widePath.empty()) return std::string();
  // The first call returns the size needed with the terminator, and the second the length without
  // it. Example: 11 needed, then 10 written; a result that fits no longer means the call failed.
  DWORD needed = GetFullPathNameW(widePath.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string();
  std::wstring full(needed, L'\0');
  DWORD written = GetFullPathNameW(widePath.c_str(), needed, &full[0], nullptr);
  if (written == 0 || written >= needed) return std::string();
  full.resize(written);
  std::string gbk;
  // The long name where code page 936 can say it: a save opened once by its short name
  // and once by its long one is one save.
  DWORD longNeeded = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (longNeeded != 0) {
    std::wstring longPath(longNeeded, L'\0');
    DWORD longWritten = GetLongPathNameW(full.c_str(), &longPath[0], longNeeded);
    if (longWritten != 0 && longWritten < longNeeded) {
      longPath.resize(longWritten);
      // The long form is returned only if GBK can hold it exactly; otherwise the full path is
      // tried, and failing that, an empty string.
      if (GbkFromWideExactly(longPath.c_str(), &gbk)) return gbk;
    }
  }
  return GbkFromWideExactly(full.c_str(), &gbk) ? gbk : std::string();
}

// Names differ in case only: one file.
bool SameFullPath(const std::string& first, const std::string& second) {
  std::wstring wideFirst = WideFromGbk(first), wideSecond = WideFromGbk(second);
  // CompareStringOrdinal with TRUE compares the UTF-16 names without regard to case. An empty
  // first name never matches.
  return !wideFirst.empty() && CompareStringOrdinal(wideFirst.c_str(), static_cast<int>(wideFirst.size()),
                                                    wideSecond.c_str(), static_cast<int>(wideSecond.size()),
                                                    TRUE) == CSTR_EQUAL;
}

PathEncoding PlatformPathEncoding() { return PathEncoding::kGbk; }

char FolderSeparator() { return '\\'; }

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

// Windows names files without regard to case: HISTORY is the folder history.
bool SameFileName(const std::string& first, const std::string& second) {
  // Only the ASCII letters A to Z are folded; every other byte must match exactly.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return first.size() == second.size() &&
         std::equal(first.begin(), first.end(), second.begin(), [&fold](char a, char b) { return fold(a) == fold(b); });
}

void LocalTimeOf(std::int64_t seconds, std::tm* local) {
  std::time_t time = static_cast<std::time_t>(seconds);
  // Microsoft's localtime_s takes the result first and the time second, the reverse of
  // localtime_r.
  localtime_s(local, &time);
}
