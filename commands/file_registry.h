#pragma once
// The frame's open-file registry: every file number handed out by FileOpen and not yet
// closed, with its kind and the handle behind it. File numbers are small positive
// integers that are never handed out twice in one run, so a number kept after its file
// was closed stays invalid instead of reaching a file opened later.
#include "commands/file_system.h"

constexpr int kDiskFileKind = 1;

// Registers an open file and answers its new number.
int RegisterOpenFile(FileHandle handle, int kind = kDiskFileKind);
// The kind of a registered number, or -1 when it is not an open file number.
int CheckFileNumber(int fileNumber);
// The handle behind a registered number, or kNoFileHandle.
FileHandle RegisteredFileHandle(int fileNumber);
// Forgets the number and hands its handle to the caller, who closes it; kNoFileHandle
// when the number was not registered.
FileHandle UnregisterFileNumber(int fileNumber);
// Clean-up: closes every file still registered, through the current file system.
void CloseAllRegisteredFiles();
