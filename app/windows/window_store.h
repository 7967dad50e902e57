#pragma once
// The window store: every window description of the program, read once at start,
// and which of them are loaded as live windows.
#include <cstddef>
#include <cstdint>

// Reads the whole stream; false when it is unreadable. A length of 0 leaves the store empty.
bool ReadWindowDescriptions(const void* stream, std::size_t length, const void* codeBase);
// Loads a window as a top-level window with no owner, not modal; false when it cannot.
bool LoadWindowWithoutOwner(std::uint32_t windowId);
bool AnyLoadedWindowAlive();
void ClearWindowStore();
