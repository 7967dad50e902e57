#pragma once
// The program's component libraries, in the order of the program header's library
// table: a type id is (library number, type number), both counting from 1.
#include <cstdint>

#include "app/program.h"

constexpr std::uint32_t kComponentLibraryCount = 3;
extern const ComponentLibraryDescriptor* const kComponentLibraries[kComponentLibraryCount];
