#pragma once
// The file commands: disk files by number, read and written byte for byte at one shared
// position. They never show a message; each answers its failure value (0, false, -1 or
// the empty byte set) for an unknown file number and for whatever the system refuses,
// and the commands that change a file move back to where they started when they fail.
#include <cstdint>

#include "commands/values.h"

enum FileSeekBase : int { kSeekBaseStart = 1, kSeekBaseEnd = 2, kSeekBaseCurrent = 3 };

// Mode 1 read, 2 write, 3 read and write (the file must exist); 4 write, emptied or
// created; 5 write and 6 read and write, kept or created. Share: what other opens may do
// meanwhile: 1 read and write, 2 write only, 3 read only, 4 nothing. Answers the new file
// number, or 0.
int FileOpen(const char* name, int mode = 3, int share = 1);
void FileClose(int file);
// Moves the position by a signed offset from the base; a refused move changes nothing.
bool FileSeek(int file, int base, std::int32_t offset);
bool FileSeek(int file, std::int32_t offsetFromStart);
bool FileSeekStart(int file);
// Up to count bytes at the position, which moves past them; empty (null) at the end.
void* FileReadBytes(int file, std::int32_t count);
// Up to count bytes at the position into the caller's buffer, which the position moves
// past: the number read, 0 at the end, -1 for a failure (the position then goes to the end).
// For loops that read a large file in pieces without a byte set for each.
std::int32_t FileReadInto(int file, void* buffer, std::int32_t count);
// Writes the byte sets one after another at the position.
bool FileWriteBytes(int file, const void* const* byteSets, int count);
bool FileWriteBytes(int file, const void* byteSet);
// Inserts the byte sets at the position, moving the rest of the file up; the position
// ends just after them. Inserting and deleting at a position beyond the end are refused.
bool FileInsertBytes(int file, const void* const* byteSets, int count);
bool FileInsertBytes(int file, const void* byteSet);
// Removes count bytes at the position (fewer at the end), moving the rest of the file
// down; the position ends at the new end of the file.
bool FileDeleteBytes(int file, std::int32_t count);
// -1 for an unknown number, a failure, or a length beyond the 32-bit range.
std::int32_t FileLength(int file);
// One level; an existing folder answers false.
bool DirCreate(const char* path);
// Replaces an existing destination.
bool FileCopy(const char* source, const char* destination);

void FileOpenCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileCloseCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileSeekCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileSeekStartCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileReadBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileWriteBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileInsertBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileDeleteBytesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void DirCreateCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void FileCopyCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
