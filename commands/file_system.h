#pragma once
// The file-system seam: the one way the portable core reaches the operating system's
// files. A plain table of routines with a Win32 side (wide API, names converted from
// GBK) and a POSIX side (names passed through as bytes); tests substitute a table whose
// routines fail on purpose.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A Win32 handle or a POSIX descriptor; kNoFileHandle for none.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFileHandle = -1;

// The open modes of FileOpen (1 to 6) and of the seam's open (all). No mode opens anything
// but a regular file (not a folder, pipe or device).
enum FileOpenMode : int {
  kOpenToRead = 1,  // the file must exist, as for the next two
  kOpenToWrite = 2,
  kOpenToReadWrite = 3,
  kOpenEmptiedToWrite = 4,  // emptied or created
  kOpenKeptToWrite = 5,     // kept or created, as for the next
  kOpenKeptToReadWrite = 6,
  kOpenNewToWrite = 7,  // created new: fails when the name exists, also as a link
  kOpenPlainToRead = 8,  // an existing regular file that is not reached through a link
  kOpenPlainToReadWrite = 9,
};
// The share values: what other opens of the file may do while this one is open.
enum FileShare : int { kShareReadWrite = 1, kShareWrite = 2, kShareRead = 3, kShareNothing = 4 };
enum SeekOrigin : int { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

// Why the system refused a routine, in the few kinds a user can act on.
enum class FileErrorKind : int {
  kNone,
  kNotFound,            // no such file, or a folder on the way is missing
  kIsFolder,            // a folder where a file was meant
  kPermissionDenied,    // also a file without write permission opened for writing
  kInUse,               // another open does not share what this one asks
  kDiskFull,
  kReadOnlyFileSystem,
  kFileTooLarge,  // past what the file system or the process may hold
  kNotRegularFile,  // a FIFO, a device or a socket
  kOther,
};

using FolderEntryVisitor = void (*)(void* context, const char* name, std::int64_t length, std::int64_t modified);

// What tells one file from another however it is named: device and inode, or volume
// serial and file index.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

struct FileSystem {
  // Opens with a valid mode (1..9) and share value (1..4); kNoFileHandle on failure.
  FileHandle (*open)(const char* name, int mode, int share);
  // Reads up to count bytes at the position; fewer only at the end of the file.
  bool (*read)(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead);
  // Writes all count bytes at the position, or fails.
  bool (*write)(FileHandle file, const void* buffer, std::size_t count);
  // Moves the position; a refused move leaves it unchanged. position may be null.
  bool (*seek)(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position);
  bool (*length)(FileHandle file, std::int64_t* length);
  // Cuts or extends the file to length bytes and leaves the position at the new end.
  bool (*setLength)(FileHandle file, std::int64_t length);
  bool (*flush)(FileHandle file);
  void (*close)(FileHandle file);
  // One level; an existing folder is a failure.
  bool (*createDirectory)(const char* path);
  // Replaces an existing destination.
  bool (*copyFile)(const char* source, const char* destination);
  // Renames, replacing an existing destination that is not read-only.
  bool (*renameFile)(const char* from, const char* to);
  bool (*removeFile)(const char* path);
  // Gives the file ordinary attributes: not read-only, not hidden or system. Only a regular
  // file named itself: a link and what it points at are left alone.
  bool (*makeOrdinary)(const char* path);
  // Calls `each` for every file in the folder (no subfolders) with its name, its length and
  // when it was last written, in seconds since 1970.
  bool (*listFolder)(const char* folder, FolderEntryVisitor each, void* context);
  // Starts writing count bytes from `from` to the disk and returns without waiting, so that
  // a later flush has less left to wait for. Only a hint: it may do nothing.
  void (*startFlush)(FileHandle file, std::int64_t from, std::int64_t count);
  // The kind of the latest failure of a routine of this table on this thread; successes
  // leave it as it is. May be null in a substitute table: then kOther.
  FileErrorKind (*lastError)();
  // The identity of the file a path names, its links followed. May be null in a substitute
  // table: then nothing is known and full paths are compared.
  bool (*identify)(const char* path, FileIdentity* identity);
  // Takes an exclusive lock on the open file for this handle, waiting for it or, without
  // `wait`, failing at once with kInUse while another handle holds it. The file's bytes
  // stay readable and writable through other handles. The lock goes with unlock, with the
  // handle's close, and with the process. Both may be null in a substitute table: then
  // every lock is granted.
  bool (*lock)(FileHandle file, bool wait);
  void (*unlock)(FileHandle file);
  // The path itself is a symbolic link or a junction (not followed), whatever it points at.
  // May be null in a substitute table: then nothing is taken for a link.
  bool (*isLink)(const char* path);
  // When the open file's bytes were last written, in the system's finest ticks (only compared
  // with each other). May be null in a substitute table: then it is not known.
  bool (*lastWrite)(FileHandle file, std::int64_t* ticks);
};

// The operating system's table: Win32 on Windows, POSIX elsewhere.
const FileSystem& PlatformFileSystem();
// The table the file commands use: the platform's unless a test substituted another.
const FileSystem& CurrentFileSystem();
// Substitutes a table (null restores the platform's) and answers the previous one. Files
// opened before keep their handles, so a substitute should pass them to the platform's.
const FileSystem* UseFileSystem(const FileSystem* fileSystem);

// The path made absolute and plain (no . or .. levels, the folders' links resolved where
// they exist), so that two spellings of one file compare equal; empty when it cannot be.
std::string FullPathOf(const char* path);
// The two full paths name the same file, as the system compares names.
bool SameFullPath(const std::string& first, const std::string& second);
// The two paths name one file (by identity where the system tells it, else by full path).
bool SameFile(const char* first, const char* second);
// The current table's latest failure kind.
FileErrorKind LastFileError();
// The files the platform's listFolder left out on this thread since the last call, as
// UTF-8 paths, each once, and forgets them. On Windows a name that code page 936 cannot say exactly
// is left out: a look-alike would name another file, or none. Elsewhere names are bytes
// and none is.
std::vector<std::string> TakeSkippedFolderEntries();

// How the bytes of a file name form characters: GBK where names go through code page 936
// to the wide API, UTF-8 where they pass to the system as bytes.
enum class PathEncoding { kGbk, kUtf8 };
PathEncoding PlatformPathEncoding();
// The separator the system puts between folders, and whether a byte is one of those it takes.
char FolderSeparator();
bool IsFolderSeparator(char c);
// Two names of files in one folder are the same name as the system compares them: ASCII
// letters without regard to case on Windows, byte for byte elsewhere.
bool SameFileName(const std::string& first, const std::string& second);
// Seconds since 1970 as the system's local time; fields it cannot tell stay as they were.
void LocalTimeOf(std::int64_t seconds, std::tm* local);
// The same written with strftime's format (up to 31 bytes).
std::string LocalTimeText(std::int64_t seconds, const char* format);
