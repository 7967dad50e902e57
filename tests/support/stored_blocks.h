#pragma once
// The stored blocks of the seven types, each defined in its type's own file (built alone
// for native tests with JICHUAN_STORED_BLOCK_ONLY).
#include <cstdint>

#include "description/property_blocks.h"

extern const PropertyBlockType kWindowStoredBlock;
extern const PropertyBlockType kEditBoxStoredBlock;
extern const PropertyBlockType kListBoxStoredBlock;
extern const PropertyBlockType kCommonDlgStoredBlock;
extern const PropertyBlockType kPicBtnStoredBlock;
extern const PropertyBlockType kTransLabelStoredBlock;
extern const PropertyBlockType kSuperBtnStoredBlock;

// In the order the fuzz seeds' first byte follows.
inline const PropertyBlockType* const kStoredBlockTypes[] = {
    &kWindowStoredBlock,  &kEditBoxStoredBlock,    &kListBoxStoredBlock,   &kCommonDlgStoredBlock,
    &kPicBtnStoredBlock,  &kTransLabelStoredBlock, &kSuperBtnStoredBlock,
};

// Null for a type without a stored block of its own.
inline const PropertyBlockType* FindStoredBlockType(std::uint32_t typeId) {
  for (const PropertyBlockType* type : kStoredBlockTypes) {
    if (type->typeId == typeId) return type;
  }
  return nullptr;
}
