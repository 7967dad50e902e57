#pragma once
// Where the command line meets the system: its arguments, its streams, paths as the
// file-system seam takes them, and the default backup folder. One file per system.
#include <string>
#include <vector>

#include "base/text_conversion.h"

// A path from the command line as the file-system seam takes it: GBK on Windows, the
// bytes themselves elsewhere (file names there are UTF-8 already).
bool SystemPathFromUtf8(const std::string& utf8, std::string* path);
// The reverse, for messages: a seam path as UTF-8 (its bytes on POSIX, where they may
// not be UTF-8 at all; JsonText escapes those).
std::string Utf8FromSystemPath(const std::string& path);

// True when the path names something that is there but is neither a file nor a folder
// (a FIFO, a device): opening one may block or never end.
bool IsSpecialFile(const std::string& path);
// Why a backup could not be made in this folder, asked before it is tried: the nearest
// part of the path that exists must be a folder ("not a folder") that may be written in
// ("permission denied", "read-only file system"). Empty when nothing is in the way.
std::string BackupFolderProblem(const std::string& folder);

// The program's arguments in UTF-8; Windows hands them over as UTF-16.
std::vector<std::string> CommandLineArguments(int count, char** arguments);
// Standard output and error pass bytes unchanged (no line-end translation on Windows).
void PrepareStandardStreams();
// Writes UTF-8 text to standard output (error: false) or error, flushed; false when it
// did not all get there. A Windows console is written in UTF-16, as it shows Chinese
// whatever its code page; a pipe or a file gets the UTF-8 bytes.
bool WriteStandardStream(bool error, const std::string& utf8);
#ifdef _WIN32
// The handle is a console's: it takes UTF-16 text, not bytes.
bool IsConsoleHandle(void* handle);
#endif

// The backup folder when none is given, as the seam takes it, ending in a separator;
// empty when there is none.
std::string DefaultBackupFolder();
// The same as the user should read it, in UTF-8, for the help text.
std::string DefaultBackupFolderForHelp();
