#pragma once
// How the frame reaches a control type: every type (the window type included) is a
// descriptor whose interface routine answers numbered requests with the type's routine
// for them. A live object is the system window the create routine made; the type keeps
// its own state with that window and frees it when the window goes.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_reader.h"

// Type state flags the frame looks at.
enum TypeStateFlag : std::uint32_t {
  kTypeIsWindow = 0x4,
  kTypeIsControl = 0x40,
  kTypeIsContainer = 0x0100,
  kTypeNeverShown = 0x8000,
  kTypeNeverFocusedOnPage = 0x10000,
  kTypeDragsWindow = 0x04000000,
};

// Value kinds of a type's properties.
enum PropertyKind : std::uint16_t {
  kKindInteger = 1001,
  kKindBoolean = 1003,
  kKindText = 1005,
  kKindChoice = 1006,
  kKindPicture = 1009,
  kKindIcon = 1010,
  kKindCursor = 1011,
  kKindSound = 1012,
  kKindFont = 1013,
  kKindColour = 1014,
  kKindTextAlternate = 1016,
  kKindColourOrDefault = 1017,
  kKindTextFile = 1018,
  kKindTextOther = 1020,
  kKindList = 1024,
};

// Properties 0 to 7 (Left, Top, Width, Height, Tag, Visible, Disable, MousePointer) are
// every type's and the frame's own; a type's own list starts after them.
constexpr int kCommonPropertyCount = 8;
// A type's propertyCount, from the length of its own list.
constexpr std::uint32_t CountWithCommonProperties(std::size_t ownProperties) {
  return static_cast<std::uint32_t>(kCommonPropertyCount + ownProperties);
}

// One entry of a type's property list (type-specific properties, index 0 = property 8).
struct PropertyDescription {
  const char* name;         // GBK
  const char* englishName;  // the name used in code and in the description sources
  PropertyKind kind;
  std::uint16_t flags;
};

// Everything a create routine gets from the loader.
struct CreateRequest {
  ByteSpan propertyBlock;  // the unit's stored block; empty means all defaults
  DWORD style;             // disabled and tab-stop bits as the unit's flags say; never WS_VISIBLE
  HWND parent;             // the owner for a window (may be null), the parent window for a control
  int childId;             // 100, 110, ... for controls; 0 for a window
  HMENU menu;
  int left, top, width, height;  // description units; the type places the window in pixels
  std::uint32_t windowId;
  std::uint32_t unitId;
  bool modal;  // the window type's owner rule needs it for the length of the call
};

// A value handed to or answered by a type's property routines, by the property's kind:
// numbers (integers, booleans, choices, colours) in `number`; texts in `text` (GBK, never
// null when handed in; answered as a fresh block the caller frees, null for empty);
// pictures, fonts, sounds and lists as bytes (answered as a fresh byte-set block).
struct PropertyValue {
  std::int64_t number = 0;
  const char* text = nullptr;
  ByteSpan bytes;
  void* answeredBlock = nullptr;  // text or byte-set block made by a get routine
};

// Operation 1: null when the window cannot be made (an invalid block included).
using CreateRoutine = HWND (*)(const CreateRequest& request);
// Operation 4: writes property `index` (0 = property 8) to the live window and to the
// unit's stored block; answers 1 when the control must be rebuilt from the block.
using SetPropertyRoutine = int (*)(HWND live, std::vector<std::uint8_t>& propertyBlock, int index,
                                   const PropertyValue& value);
// Operation 6: reads property `index` of the live window.
using GetPropertyRoutine = PropertyValue (*)(HWND live, int index);
// Operation 8: whether the control keeps this key for itself.
using WantsKeyRoutine = bool (*)(HWND live, WPARAM key);
// Operation 9, window types only: sees every message of the window and its controls
// before it is dispatched (keys, client-area drag); true when it took the message.
using PreTranslateRoutine = bool (*)(HWND live, MSG& message);

enum TypeOperation : int {
  kOperationCreate = 1,
  kOperationSetProperty = 4,
  kOperationGetProperty = 6,
  kOperationWantsKey = 8,
  kOperationPreTranslate = 9,
};

using TypeRoutine = void (*)();
using InterfaceRoutine = TypeRoutine (*)(int operation);

struct TypeDescriptor {
  const char* name;         // GBK, e.g. "窗口"
  const char* englishName;  // e.g. "Window"
  std::uint32_t stateFlags;
  std::uint32_t propertyCount;  // including the common ones (CountWithCommonProperties)
  const PropertyDescription* properties;
  InterfaceRoutine interfaceRoutine;  // "interface" is a macro in the system headers
};

// The type of a type id (library number high, type number low) in the program's
// component libraries, or null (app/type_lookup.cpp).
const TypeDescriptor* FindTypeDescriptor(std::uint32_t typeId);

