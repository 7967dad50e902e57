// The POSIX side of the file-system seam, for the native core and its tools. Names are
// passed through as bytes.
//
// Share values are kept as Windows keeps them, but only among the files that this
// process opened through the seam: POSIX has no mandatory share modes, so another
// process can still read or write a file that is open here with share 4. A file without
// any write permission counts as read-only, as the attribute does on Windows, and is
// not opened for writing even by root.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "commands/file_system.h"

// The build defines _FILE_OFFSET_BITS=64: a 32-bit off_t cuts every position past 2 GiB.
static_assert(sizeof(off_t) == 8, "64-bit file offsets are needed");

namespace {

enum Access : int { kAccessRead = 1, kAccessWrite = 2 };

// Indexed by mode 1..6 and share 1..4.
constexpr int kOpenFlags[] = {0,
                              O_RDONLY,
                              O_WRONLY,
                              O_RDWR,
                              O_WRONLY | O_CREAT,
                              O_WRONLY | O_CREAT,
                              O_RDWR | O_CREAT,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                              O_RDONLY | O_NOFOLLOW,
                              O_RDWR | O_NOFOLLOW};
constexpr int kModeAccess[] = {0, kAccessRead, kAccessWrite, kAccessRead | kAccessWrite, kAccessWrite, kAccessWrite,
                               kAccessRead | kAccessWrite, kAccessWrite, kAccessRead, kAccessRead | kAccessWrite};
constexpr int kShareAllows[] = {0, kAccessRead | kAccessWrite, kAccessWrite, kAccessRead, 0};

// One per descriptor opened through the seam: which file, what it does, what it allows.
struct OpenRecord {
  dev_t device;
  ino_t inode;
  int descriptor;
  int access;
  int allows;
};
std::vector<OpenRecord> openRecords;

thread_local FileErrorKind latestFailure = FileErrorKind::kNone;

FileErrorKind KindOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileErrorKind::kNotFound;
    case EISDIR:
      return FileErrorKind::kIsFolder;
    case EACCES:
    case EPERM:
      return FileErrorKind::kPermissionDenied;
    case EBUSY:
    case ETXTBSY:
      return FileErrorKind::kInUse;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FileErrorKind::kDiskFull;
    case EROFS:
      return FileErrorKind::kReadOnlyFileSystem;
    case EFBIG:
    case EOVERFLOW:
      return FileErrorKind::kFileTooLarge;
    case ENXIO:  // a FIFO opened for writing alone without a reader, a device not there
      return FileErrorKind::kNotRegularFile;
    default:
      return FileErrorKind::kOther;
  }
}

// Every failing routine passes through here, so the kind is that of the call that failed.
bool Failed(FileErrorKind kind) {
  latestFailure = kind;
  return false;
}
bool FailedWithErrno() { return Failed(KindOf(errno)); }

FileErrorKind LastError() { return latestFailure; }

// As Windows decides: a new open must not do what an existing one forbids, nor forbid
// what an existing one does.
bool SharingPermits(const struct stat& status, int access, int allows) {
  for (const OpenRecord& record : openRecords) {
    if (record.device != status.st_dev || record.inode != status.st_ino) continue;
    if ((access & ~record.allows) != 0 || (record.access & ~allows) != 0) return false;
  }
  return true;
}

FileHandle OpenSharing(const char* name, int flags, int access, int allows, bool empty) {
  // Without O_NONBLOCK an open of a FIFO waits for its other end, perhaps forever.
  int descriptor = ::open(name, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    FailedWithErrno();
    return kNoFileHandle;
  }
  struct stat status;
  FileErrorKind refusal = FileErrorKind::kNone;
  if (fstat(descriptor, &status) != 0) {
    refusal = KindOf(errno);
  } else if (S_ISDIR(status.st_mode)) {  // Windows refuses to open a folder as a file
    refusal = FileErrorKind::kIsFolder;
  } else if (!S_ISREG(status.st_mode)) {
    refusal = FileErrorKind::kNotRegularFile;
  } else if (fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    refusal = KindOf(errno);
  } else if ((access & kAccessWrite) != 0 && (status.st_mode & 0222) == 0) {
    refusal = FileErrorKind::kPermissionDenied;
  } else if (!SharingPermits(status, access, allows)) {
    refusal = FileErrorKind::kInUse;
  } else if (empty && ftruncate(descriptor, 0) != 0) {
    refusal = KindOf(errno);
  }
  if (refusal != FileErrorKind::kNone) {
    ::close(descriptor);
    Failed(refusal);
    return kNoFileHandle;
  }
  openRecords.push_back(OpenRecord{status.st_dev, status.st_ino, descriptor, access, allows});
  return descriptor;
}

FileHandle Open(const char* name, int mode, int share) {
  return OpenSharing(name, kOpenFlags[mode], kModeAccess[mode], kShareAllows[share], mode == kOpenEmptiedToWrite);
}

int DescriptorOf(FileHandle file) { return static_cast<int>(file); }

bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(DescriptorOf(file), bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailedWithErrno();
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  *bytesRead = done;
  return true;
}

bool Write(FileHandle file, const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(DescriptorOf(file), bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FailedWithErrno();
    if (put == 0) return Failed(FileErrorKind::kDiskFull);
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t moved = ::lseek(DescriptorOf(file), static_cast<off_t>(offset), kWhence[origin]);
  if (moved < 0) return FailedWithErrno();
  if (position != nullptr) *position = moved;
  return true;
}

bool Length(FileHandle file, std::int64_t* length) {
  struct stat status;
  if (fstat(DescriptorOf(file), &status) != 0) return FailedWithErrno();
  *length = status.st_size;
  return true;
}

bool SetLength(FileHandle file, std::int64_t length) {
  if (ftruncate(DescriptorOf(file), static_cast<off_t>(length)) != 0) return FailedWithErrno();
  return Seek(file, length, kSeekFromStart, nullptr);
}

// The data and what is needed to read it back (the length), not the times: an edit that
// keeps the length then costs one write to the disk instead of a metadata commit too.
bool Flush(FileHandle file) {
#ifdef __linux__
  return fdatasync(DescriptorOf(file)) == 0 || FailedWithErrno();
#else
  return fsync(DescriptorOf(file)) == 0 || FailedWithErrno();
#endif
}

void Close(FileHandle file) {
  for (auto record = openRecords.begin(); record != openRecords.end(); ++record) {
    if (record->descriptor == DescriptorOf(file)) {
      openRecords.erase(record);
      break;
    }
  }
  ::close(DescriptorOf(file));
}

bool MakeDirectory(const char* path) { return ::mkdir(path, 0777) == 0 || FailedWithErrno(); }

// Shares as the system copy does on Windows: the source may be open for anything, the
// destination must allow writing. The destination is emptied only once it is known not
// to be the source itself.
bool CopyFileReplacing(const char* source, const char* destination) {
  FileHandle from = OpenSharing(source, O_RDONLY, kAccessRead, kAccessRead | kAccessWrite, false);
  if (from == kNoFileHandle) return false;
  // A link at the destination is not followed out of its folder.
  FileHandle to = OpenSharing(destination, O_WRONLY | O_CREAT | O_NOFOLLOW, kAccessWrite, 0, false);
  bool copied = false;
  struct stat fromStatus, toStatus;
  bool distinct = to != kNoFileHandle && fstat(DescriptorOf(from), &fromStatus) == 0 &&
                  fstat(DescriptorOf(to), &toStatus) == 0 &&
                  (fromStatus.st_dev != toStatus.st_dev || fromStatus.st_ino != toStatus.st_ino);
  bool emptied = distinct && (ftruncate(DescriptorOf(to), 0) == 0 || FailedWithErrno());
  if (emptied) {
    std::vector<char> buffer(1 << 16);
    std::size_t got = 0;
    do {
      copied = Read(from, buffer.data(), buffer.size(), &got) && Write(to, buffer.data(), got);
    } while (copied && got > 0);
  }
  if (to != kNoFileHandle) Close(to);
  Close(from);
  return copied;
}

// A read-only destination is refused, as Windows refuses it.
bool RenameReplacing(const char* from, const char* to) {
  struct stat status;
  if (::lstat(to, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) return false;
  return ::rename(from, to) == 0;
}

bool RemoveFile(const char* path) { return ::unlink(path) == 0; }

bool MakeOrdinary(const char* path) {
  struct stat status;
  return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode) && ::chmod(path, (status.st_mode & 07777) | 0600) == 0;
}

bool ListFolder(const char* folder, FolderEntryVisitor each, void* context) {
  DIR* directory = ::opendir(folder);
  if (directory == nullptr) return false;
  while (const struct dirent* entry = ::readdir(directory)) {
    std::string path = std::string(folder) + "/" + entry->d_name;
    struct stat status;
    // A link is no copy of ours, whatever it points at.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      each(context, entry->d_name, status.st_size, static_cast<std::int64_t>(status.st_mtime));
    }
  }
  ::closedir(directory);
  return true;
}

void StartFlush(FileHandle file, std::int64_t from, std::int64_t count) {
#ifdef __linux__
  // Errors show in the flush that follows.
  sync_file_range(DescriptorOf(file), static_cast<off_t>(from), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)from;
  (void)count;
#endif
}

bool Identify(const char* path, FileIdentity* identity) {
  struct stat status;
  if (::stat(path, &status) != 0) return FailedWithErrno();
  *identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

// flock, not fcntl: its lock belongs to the open file, so closing another handle of the same
// file in this process does not drop it, and two handles of one process exclude each other.
bool Lock(FileHandle file, bool wait) {
  while (::flock(DescriptorOf(file), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    return Failed(errno == EWOULDBLOCK ? FileErrorKind::kInUse : KindOf(errno));
  }
  return true;
}

void Unlock(FileHandle file) { ::flock(DescriptorOf(file), LOCK_UN); }

bool IsLink(const char* path) {
  struct stat status;
  return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool LastWrite(FileHandle file, std::int64_t* ticks) {
  struct stat status;
  if (::fstat(DescriptorOf(file), &status) != 0) return FailedWithErrno();
  *ticks = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return true;
}

constexpr FileSystem kPosixFileSystem = {Open,  Read,          Write,
                                         Seek,  Length,        SetLength,
                                         Flush, Close,         MakeDirectory,
                                         CopyFileReplacing,    RenameReplacing,
                                         RemoveFile,           MakeOrdinary,
                                         ListFolder,           StartFlush,
                                         LastError,            Identify,
                                         Lock,                 Unlock,
                                         IsLink,               LastWrite};

}  // namespace

const FileSystem& PlatformFileSystem() { return kPosixFileSystem; }

std::string FullPathOf(const char* path) {
  std::string text = path != nullptr ? path : "";
  if (text.empty()) return text;
  if (text[0] != '/') {
    std::vector<char> here(4096);
    if (::getcwd(here.data(), here.size()) == nullptr) return std::string();
    text = std::string(here.data()) + "/" + text;
  }
  // Levels by their names; `..` after a link is taken as written, then the folder is
  // resolved by the system where it exists.
  std::vector<std::string> levels;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string level = text.substr(at, end - at);
    at = end + 1;
    if (level.empty() || level == ".") continue;
    if (level == "..") {
      if (!levels.empty()) levels.pop_back();
      continue;
    }
    levels.push_back(level);
  }
  if (levels.empty()) return "/";
  std::string folder;
  for (std::size_t i = 0; i + 1 < levels.size(); ++i) folder += "/" + levels[i];
  if (folder.empty()) folder = "/";
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) != nullptr) folder = resolved;
  return (folder == "/" ? std::string() : folder) + "/" + levels.back();
}

std::vector<std::string> TakeSkippedFolderEntries() { return {}; }

bool SameFullPath(const std::string& first, const std::string& second) { return first == second; }

PathEncoding PlatformPathEncoding() { return PathEncoding::kUtf8; }

char FolderSeparator() { return '/'; }

bool IsFolderSeparator(char c) { return c == '/'; }

bool SameFileName(const std::string& first, const std::string& second) { return first == second; }

void LocalTimeOf(std::int64_t seconds, std::tm* local) {
  std::time_t time = static_cast<std::time_t>(seconds);
  localtime_r(&time, local);
}
