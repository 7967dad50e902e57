#pragma once
// For test programs that link freed_memory_watch.cpp: whether any block freed through
// operator delete was written to after it was freed (as far as the held-back blocks tell).
bool FreedMemoryWasWritten();
