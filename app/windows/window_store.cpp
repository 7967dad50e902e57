#include "app/windows/window_store.h"

// The store holds no descriptions until the description reader arrives: a program
// without description data starts with an empty store, anything else is unreadable.
bool ReadWindowDescriptions(const void*, std::size_t length, const void*) { return length == 0; }

bool LoadWindowWithoutOwner(std::uint32_t) { return false; }

bool AnyLoadedWindowAlive() { return false; }

void ClearWindowStore() {}
