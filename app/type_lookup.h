#pragma once
// Type lookup: a type id (library number high, type number low) to its descriptor in the
// component libraries the program brought.
#include <cstdint>

#include "app/program.h"
#include "app/type_interface.h"

// The libraries the lookup answers from; null and 0 at clean-up.
void UseComponentLibraries(const ComponentLibraryDescriptor* const* libraries, std::uint32_t count);
std::uint32_t ComponentLibraryCount();
const ComponentLibraryDescriptor* ComponentLibraryAt(std::uint32_t index);
