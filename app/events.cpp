#include "app/events.h"

#include "app/message_loop.h"
#include "app/type_lookup.h"
#include "app/window_store.h"
#include "base/runtime_error.h"
#include "description/handler_table.h"

namespace {

// "未找到引发事件的窗口", "未找到引发事件的窗口组件", "引发事件的窗口组件无效"
constexpr char kEventWindowMissing[] = "\xCE\xB4\xD5\xD2\xB5\xBD\xD2\xFD\xB7\xA2\xCA\xC2\xBC\xFE\xB5\xC4\xB4\xB0\xBF\xDA";
constexpr char kEventUnitMissing[] =
    "\xCE\xB4\xD5\xD2\xB5\xBD\xD2\xFD\xB7\xA2\xCA\xC2\xBC\xFE\xB5\xC4\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE";
constexpr char kEventUnitInvalid[] = "\xD2\xFD\xB7\xA2\xCA\xC2\xBC\xFE\xB5\xC4\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE\xCE\xDE\xD0\xA7";

// The unit whose handler runs now; the window part is cleared when a handler returns.
std::uint32_t eventSource[2] = {0, 0};
// Set by the running handler to answer false; each raise has its own.
bool answeredFalse = false;
bool sessionEnding = false;

// The handler slot bound to an event, following copy links; null for none.
const HandlerSlot* FindHandler(std::uint32_t windowId, std::uint32_t unitId, std::int32_t eventIndex) {
  if (EventsBlocked()) return nullptr;
  WindowRecord* window = FindStoredWindow(windowId);
  if (window == nullptr) ReportRuntimeErrorMessage(kEventWindowMissing);
  int index = FindUnitIndex(*window, unitId);
  if (index < 0) ReportRuntimeErrorMessage(kEventUnitMissing);
  const UnitRecord* unit = &window->units[static_cast<std::size_t>(index)];
  // A copy shares its source's handlers; a link to a unit of another type is ignored.
  for (std::size_t hops = 0; unit->copyLink != 0 && hops < window->units.size(); ++hops) {
    int source = FindUnitIndex(*window, unit->copyLink);
    if (source <= 0 || window->units[static_cast<std::size_t>(source)].typeId != unit->typeId) break;
    unit = &window->units[static_cast<std::size_t>(source)];
  }
  // A menu item has one event, and its handler in its own record.
  if (unit->IsMenuItem()) {
    if (eventIndex != 0 || unit->menuItem.handlerAddress == 0) return nullptr;
    eventSource[0] = windowId;
    eventSource[1] = unit->unitId;
    return reinterpret_cast<const HandlerSlot*>(unit->menuItem.handlerAddress);
  }
  const TypeDescriptor* type = FindTypeDescriptor(unit->typeId);
  if (type == nullptr || (type->stateFlags & (kTypeIsWindow | kTypeIsControl)) == 0)
    ReportRuntimeErrorMessage(kEventUnitInvalid);
  const EventBinding* binding = nullptr;
  for (const EventBinding& candidate : unit->events)
    if (static_cast<std::int32_t>(candidate.eventIndex) == eventIndex) {
      binding = &candidate;
      break;
    }
  if (binding == nullptr || binding->handlerAddress == 0) return nullptr;
  eventSource[0] = windowId;
  eventSource[1] = unitId != 0 ? unitId : window->units[0].unitId;
  return reinterpret_cast<const HandlerSlot*>(binding->handlerAddress);
}

std::intptr_t CallHandler(std::uint32_t windowId, std::uint32_t unitId, std::int32_t eventIndex) {
  const HandlerSlot* handler = FindHandler(windowId, unitId, eventIndex);
  if (handler == nullptr || handler->routine == nullptr) {
    eventSource[0] = 0;
    return 0;
  }
  handler->routine();
  eventSource[0] = 0;
  return 1;
}

}  // namespace

std::intptr_t RaisePlainEvent(PlainEventRecord& record, bool) {
  record.resultPresent = 0;
  return CallHandler(record.windowId, record.unitId, record.eventIndex);
}

std::intptr_t RaiseTypedEvent(TypedEventRecord& record, bool) {
  record.resultPresent = 0;
  return CallHandler(record.windowId, record.unitId, record.eventIndex);
}

bool GetEventSource(std::uint32_t source[2]) {
  if (eventSource[0] == 0) return false;
  source[0] = eventSource[0];
  source[1] = eventSource[1];
  return true;
}

EventOutcome RaiseEvent(std::uint32_t windowId, std::uint32_t unitId, int eventIndex) {
  PlainEventRecord record = {windowId, unitId, eventIndex, 0, {}, 0, 0};
  EventOutcome outcome;
  // A handler's box runs a message loop that may raise other events meanwhile.
  const bool outer = answeredFalse;
  answeredFalse = false;
  outcome.handlerRan = RaisePlainEvent(record, true) != 0;
  outcome.hasResult = record.resultPresent != 0;
  outcome.result = record.result;
  if (answeredFalse) {
    outcome.hasResult = true;
    outcome.result = 0;
  }
  answeredFalse = outer;
  return outcome;
}

void AnswerEventFalse() { answeredFalse = true; }

bool SessionEnding() { return sessionEnding; }

void SetSessionEnding(bool ending) { sessionEnding = ending; }
