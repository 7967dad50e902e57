#pragma once
// Raising events from windows and controls: the frame finds the handler the description
// binds to (window id, unit id, event index) and calls it, unless events are blocked.
#include <cstdint>

struct EventOutcome {
  bool handlerRan = false;
  bool hasResult = false;  // the handler returned a value
  std::int32_t result = 0;
};

// Plain form without arguments (every event of this program's windows and controls).
EventOutcome RaiseEvent(std::uint32_t windowId, std::uint32_t unitId, int eventIndex);

// The frame's private request that closes a window when the loop reaches it (`Destroy`).
constexpr unsigned kCloseRequestMessage = 0x807E;
// Sent by the loader: 0x806F and 0x8076 to every unit, 0x8004 to the window once all exist.
constexpr unsigned kUnitsCreatedMessage = 0x806F;
constexpr unsigned kWindowLoadedMessage = 0x8004;
constexpr unsigned kFocusRestoreMessage = 0x8076;
