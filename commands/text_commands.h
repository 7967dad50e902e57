#pragma once
// The text and byte-set commands. Texts are GBK byte strings and every count and position
// is in bytes; positions count from 1. Results are fresh blocks (null when empty) that the
// caller frees; out-of-range positions and counts are clamped, never an error. A null
// text or byte set counts as empty.
#include <cstdint>
#include <initializer_list>

#include "commands/values.h"

std::int32_t TextLength(const char* text);
char* TextLeft(const char* text, std::int32_t count);
char* TextRight(const char* text, std::int32_t count);
char* TextMid(const char* text, std::int32_t start, std::int32_t count);
// The byte at position, read as a signed byte; 0 for the terminator and beyond it.
std::int32_t CharCode(const char* text, std::int32_t position = 1);
// ASCII letters lowered; double-byte characters stay whole even when a trail byte is a letter.
char* TextLower(const char* text);
// Every space removed, the full-width one too; tabs and line breaks stay.
char* TextStripSpaces(const char* text);

std::int32_t BytesLength(const void* byteSet);
void* BytesLeft(const void* byteSet, std::int32_t count);
// The byte set with `count` bytes from position `start` replaced by the replacement, or
// removed when there is none (null and an empty byte set alike).
void* BytesReplace(const void* byteSet, std::int32_t start, std::int32_t count, const void* replacement = nullptr);

// Used by the program's expressions directly. TextJoin always answers a block, even when
// every part is empty.
char* TextJoin(int count, const char* const* texts);
char* TextJoin(std::initializer_list<const char*> texts);
// Byte by byte as unsigned values: -1, 0 or 1.
int TextCompare(const char* first, const char* second);

void TextLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void TextLeftCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void TextRightCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void TextMidCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void CharCodeCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void TextLowerCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void TextStripSpacesCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void BytesLengthCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void BytesLeftCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
void BytesReplaceCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
