#pragma once
// Raising events from windows and controls: the frame finds the handler the description
// binds to (window id, unit id, event index) and calls it, unless events are blocked.
#include <cstdint>

// The plain event record a raiser hands the frame (request 2008).
struct PlainEventRecord {
  std::uint32_t windowId;
  std::uint32_t unitId;
  std::int32_t eventIndex;
  std::int32_t argumentCount;
  std::uint32_t arguments[5];
  std::int32_t resultPresent;
  std::int32_t result;
};

// The typed event record (request 2031): arguments as four words each (value low, value
// high, tag, flags), and a 64-bit result.
struct TypedEventArgument {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t tag;
  std::uint32_t flags;  // bit 0 by reference, bit 1 two-word value
};
struct TypedEventRecord {
  std::uint32_t windowId;
  std::uint32_t unitId;
  std::int32_t eventIndex;
  std::int32_t argumentCount;
  TypedEventArgument arguments[12];
  std::int32_t resultPresent;
  std::uint64_t result;
};

// Requests 2008 and 2031: 1 when a handler ran. The program's handlers take no
// arguments and return no value, so neither form passes or answers any.
std::intptr_t RaisePlainEvent(PlainEventRecord& record, bool wantResult);
std::intptr_t RaiseTypedEvent(TypedEventRecord& record, bool wantResult);
// Request 2017: the unit whose handler is running; false when none is.
bool GetEventSource(std::uint32_t source[2]);

struct EventOutcome {
  bool handlerRan = false;
  bool hasResult = false;  // the handler returned a value
  std::int32_t result = 0;
};

// Plain form without arguments (every event of this program's windows and controls).
EventOutcome RaiseEvent(std::uint32_t windowId, std::uint32_t unitId, int eventIndex);

// From inside a handler: the event answers false (a close request keeps its window open).
void AnswerEventFalse();
// Whether the close request being raised is the system asking if the session may end: no
// handler may hold that up with a box. Set by the window type around that request.
bool SessionEnding();
void SetSessionEnding(bool ending);
