/*
 * Keeps the component library list handed to UseComponentLibraries and answers every lookup from
 * it. Only the pointer is stored, not a copy of the list.
 */
#include "app/type_lookup.h"

namespace {

const ComponentLibraryDescriptor* const* libraries = nullptr;
std::uint32_t libraryCount = 0;

}  // namespace

void UseComponentLibraries(const ComponentLibraryDescriptor* const* list, std::uint32_t count) {
  libraries = list;
  // A null list counts as empty, so neither ComponentLibraryAt nor FindTypeDescriptor indexes it.
  libraryCount = list != nullptr ? count : 0;
}

std::uint32_t ComponentLibraryCount() { return libraryCount; }

const ComponentLibraryDescriptor* ComponentLibraryAt(std::uint32_t index) {
  return index < libraryCount ? libraries[index] : nullptr;
}

const TypeDescriptor* FindTypeDescriptor(std::uint32_t typeId) {
  std::uint32_t library = typeId >> 16;
  std::uint32_t number = typeId & 0xFFFF;
  // Both numbers count from 1. Id 0x00020003 is the third type of the second library, and a zero
  // in either half is no type.
  if (library == 0 || library > libraryCount || number == 0) return nullptr;
  const ComponentLibraryDescriptor* descriptor = libraries[library - 1];
  if (descriptor == nullptr || number > descriptor->typeCount) return nullptr;
  return descriptor->types[number - 1];
}
